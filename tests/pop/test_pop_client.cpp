// The popper's way of driving the pop object: a worker thread creates it by its ProgID and calls
// it by member name, while the GUI thread, where the object lives, waits for that worker.

#include "RecordingPop.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "platform/automation/LateBinding.h"
#include "pop/QVScreenPopLib_TLB.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

int argc = 1;
char arg0[] = "test_pop_client";
char* argv[] = {arg0, nullptr};

// The program's start: the three class factories in their order, registered from the GUI
// apartment; the session store as the main window holds it.
class PopClientTest : public ::testing::Test {
protected:
    PopClientTest() {
        CreateScriptParamsFactory();
        CreateSessionParamsFactory();
        ComServer().AddFactory(MakeAutoObjectFactory<TRecordingPop>(TQVScreenPopClassInfo));
        ComServer().RegisterClassObjects(Gui->Apartment());
        SetSessionVariables(&Store);
        TRecordingPop::ClearCalls();
    }
    ~PopClientTest() override {
        SetSessionVariables(nullptr);
        ComServer().Finalize();
        Gui.reset();
        EXPECT_EQ(TRecordingPop::Alive, 0);
    }

    // Runs Client on a worker thread while the GUI thread waits for it with the apartment's
    // wait helper, as the GUI thread waits for the popper when it stops it.
    void RunClient(const std::function<void()>& Client) {
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            Client();
            finished = true;
            TApartment::Gui()->WakeWaiters();
        });
        EXPECT_TRUE(Gui->Apartment().WaitServingCalls([&] { return finished.load(); }, 20000))
            << "the GUI thread and the worker waited for each other";
        worker.join();
    }

    QCoreApplication App{argc, argv};
    std::optional<TGuiApartment> Gui{std::in_place};
    TSessionVariables Store;
};

TEST_F(PopClientTest, FactoriesComeInTheirOrderWithTheirProgIDs) {
    std::vector<QString> progIDs;
    for (TAutoObjectFactory* factory : ComServer().Factories()) {
        progIDs.push_back(factory->ProgID());
        EXPECT_EQ(factory->Description(), "");
    }
    EXPECT_EQ(progIDs,
              (std::vector<QString>{"QVScreenPopLib.ScriptParams", "QVScreenPopLib.SessionParams",
                                    "QVScreenPopLib.TQVScreenPop"}));
}

struct TPopResults {
    std::vector<Variant> Results;
    std::vector<Variant> ErrMsgs;
    std::string PopError;
    QString PopErrorSource;
    Variant SecondObjectInitNewPop;
    int32_t CountWhileHeld = -1;
    std::string Unexpected;
};

TEST_F(PopClientTest, APopObjectMadeByProgIDRunsEveryCallOnTheGuiThread) {
    TPopResults seen;
    RunClient([&] {
        try {
            TComPtr<IDispatch> pop = CreateOleObject("QVScreenPopLib.TQVScreenPop");
            auto call = [&](const char* member, std::vector<Variant> args) {
                seen.Results.push_back(OleCall(pop.get(), member, args));
                seen.ErrMsgs.push_back(args.back());
            };
            call("InitializePop", {"/rules/rule.vbs", Variant()});
            call("InitNewPop", {Variant()});
            call("AddKeyValue", {"contactId", "4711", Variant()});
            call("Pop", {"offered", Variant()});
            try {
                call("Pop", {"fail", Variant()});
            } catch (const EOleException& e) {
                seen.PopError = e.what();
                seen.PopErrorSource = e.Source();
            }
            // Each creation gives a new, uninitialised object.
            TComPtr<IDispatch> second = CreateOleObject("QVScreenPopLib.TQVScreenPop");
            seen.CountWhileHeld = ComServer().ObjectCount();
            std::vector<Variant> errMsg{Variant()};
            seen.SecondObjectInitNewPop = OleCall(second.get(), "InitNewPop", errMsg);
        } catch (const std::exception& e) {
            seen.Unexpected = e.what();
        }
    });

    EXPECT_EQ(seen.Unexpected, "");
    EXPECT_EQ(seen.Results, (std::vector<Variant>{Variant::Int(0), Variant::Int(0), Variant::Int(0),
                                                  Variant::Int(0)}));
    EXPECT_EQ(seen.ErrMsgs,
              (std::vector<Variant>{Variant("Initalization successful"), Variant("OK"),
                                    Variant("Key/Value set: contactId=4711"), Variant("")}));
    EXPECT_EQ(seen.PopError, "Pop refused on demand");
    EXPECT_EQ(seen.PopErrorSource, "QVScreenPopLib.TQVScreenPop");
    EXPECT_EQ(seen.SecondObjectInitNewPop, Variant::Int(18004));
    EXPECT_EQ(seen.CountWhileHeld, 2);

    const auto calls = TRecordingPop::Calls();
    ASSERT_EQ(calls.size(), 6u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.Thread, std::this_thread::get_id()) << call.Member;
    }
    EXPECT_EQ(ComServer().ObjectCount(), 0) << "the client released its objects";
    EXPECT_EQ(TRecordingPop::Alive, 0);
}

TEST_F(PopClientTest, AnotherThreadsSessionParamsSeeTheScriptsValues) {
    Store.SetParamByName("agent", "set by a script");
    Variant read;
    int32_t count = -1;
    RunClient([&] {
        TComPtr<IDispatch> session = CreateOleObject("QVScreenPopLib.SessionParams");
        std::vector<Variant> name{"AGENT"};
        read = OleCall(session.get(), "GetParamByName", name);
        std::vector<Variant> pair{"fromOutside", Variant(int32_t(3))};
        OleCall(session.get(), "SetParamByName", pair);
        count = OleGet(session.get(), "Count").VI4();

        // A ScriptParams made this way is an independent, empty store.
        TComPtr<IDispatch> params = CreateOleObject("QVScreenPopLib.ScriptParams");
        if (OleGet(params.get(), "Count").VI4() != 0) {
            count = -2;
        }
    });
    EXPECT_EQ(read, Variant("set by a script"));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Store.GetParamByName("fromoutside"), Variant(int32_t(3)));
    EXPECT_EQ(ComServer().ObjectCount(), 0);
}

} // namespace
