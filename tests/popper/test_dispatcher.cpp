#include "PopperFixture.h"
#include "pop/QVWebPopMsgHandler.h"

#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::unique_ptr<TContactData> Contact(std::vector<std::string> Items) {
    return std::make_unique<TContactData>(std::move(Items));
}

class DispatcherTest : public PopperTest {
protected:
    ~DispatcherTest() override { Dispatcher.reset(); }

    bool WaitForCalls(size_t Count) {
        return WaitFor([&] { return TScriptedPop::Calls().size() >= Count; });
    }

    std::unique_ptr<TWebPopMsgHandler> Dispatcher =
        std::make_unique<TWebPopMsgHandler>(0, [] { return std::string("/rules/rule.vbs"); });
};

TEST_F(DispatcherTest, OnePopperForManyPopsWithTheReasonFromPopEvent) {
    TScriptedPop::Reset({});
    EXPECT_FALSE(Dispatcher->HasPopper());
    Dispatcher->Initialize();
    Dispatcher->DoPop(Contact({"contactId=1", "popEvent=offered"}));
    Dispatcher->Initialize();
    Dispatcher->DoPop(Contact({"POPEVENT=", "contactId=2"}));
    ASSERT_TRUE(WaitForCalls(9));
    EXPECT_EQ(
        TScriptedPop::Calls(),
        (std::vector<std::string>{"#1 InitializePop(/rules/rule.vbs)", "#1 InitNewPop()",
                                  "#1 AddKeyValue(contactId,1)", "#1 AddKeyValue(popEvent,offered)",
                                  "#1 Pop(offered)", "#1 InitNewPop()", "#1 AddKeyValue(POPEVENT,)",
                                  "#1 AddKeyValue(contactId,2)", "#1 Pop()"}));
}

TEST_F(DispatcherTest, StoppingAnIdlePopperIsQuickAndTheNextPopStartsANewOne) {
    TScriptedPop::Reset({});
    Dispatcher->Reinitialize(); // no popper: nothing happens
    EXPECT_TRUE(Log.Entries().empty());

    Dispatcher->Initialize();
    ASSERT_TRUE(WaitForCalls(1));
    const auto start = Clock::now();
    Dispatcher->StopScreenPopper();
    EXPECT_LT(Clock::now() - start, 1000ms) << "the idle popper was woken, not waited for";
    EXPECT_FALSE(Dispatcher->HasPopper());
    EXPECT_EQ(TScriptedPop::Alive, 0);

    Dispatcher->Initialize();
    Dispatcher->DoPop(Contact({"popEvent=again"}));
    ASSERT_TRUE(WaitForCalls(5));
    EXPECT_EQ(TScriptedPop::Calls().back(), "#2 Pop(again)");
}

// The GUI thread stops the popper while its pop is running there: the stop carries out the
// pop's calls while it waits, so neither waits for the other.
TEST_F(DispatcherTest, AStopOnTheGuiThreadDuringAPopLetsThePopFinish) {
    TPopScript script;
    script.PopDuration = 300ms;
    TScriptedPop::Reset(script);
    Dispatcher->Initialize();
    Dispatcher->DoPop(Contact({"popEvent=busy"}));
    ASSERT_TRUE(WaitFor([] {
        const auto calls = TScriptedPop::Calls();
        return !calls.empty() && calls.back() == "#1 AddKeyValue(popEvent,busy)";
    }));
    Dispatcher->StopScreenPopper(); // the popper's Pop is carried out in here
    const auto calls = TScriptedPop::Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "#1 Pop(busy)");
    EXPECT_FALSE(Dispatcher->HasPopper());
    EXPECT_EQ(TScriptedPop::Alive, 0);
}

// A stop while a script runs on the GUI thread (as when a rule script's dialog is open and the
// user chooses another rule file from it): the popper's calls must wait for the script, so the
// stop gives up after its ten seconds instead of waiting for ever, and the popper ends later.
TEST_F(DispatcherTest, AStopThatCannotWaitForThePopperReturnsAfterItsTimeLimit) {
    TScriptedPop::Reset({});
    Dispatcher->Initialize();
    ASSERT_TRUE(WaitForCalls(1));
    {
        TScriptRunScope script;
        Dispatcher->DoPop(Contact({"popEvent=held"}));
        std::this_thread::sleep_for(100ms); // the popper's InitNewPop now waits for the script
        const auto start = Clock::now();
        Dispatcher->StopScreenPopper();
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, 9500ms);
        EXPECT_LT(waited, 12000ms);
        EXPECT_FALSE(Dispatcher->HasPopper());
    }
    // The script has returned: the held pop completes and the dispatcher's end waits for it.
    Dispatcher.reset();
    ASSERT_FALSE(TScriptedPop::Calls().empty());
    EXPECT_EQ(TScriptedPop::Calls().back(), "#1 Pop(held)");
    EXPECT_EQ(TScriptedPop::Alive, 0);
}

// Pops from another thread while this thread stops the popper again and again: each pop reaches
// a popper that is running or is dropped; none reaches a destroyed popper (the sanitizers would
// tell).
TEST_F(DispatcherTest, PopsDuringStopsReachALivePopperOrAreDropped) {
    TScriptedPop::Reset({});
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < 200; ++i) {
            Dispatcher->Initialize();
            Dispatcher->DoPop(Contact({"popEvent=p" + std::to_string(i)}));
        }
        done = true;
    });
    while (!done) {
        Dispatcher->StopScreenPopper();
        Gui->Apartment().WaitServingCalls(nullptr, 5);
    }
    sender.join();
    Dispatcher->StopScreenPopper();
    size_t pops = 0;
    for (const std::string& call : TScriptedPop::Calls()) {
        pops += call.find(" Pop(") != std::string::npos;
    }
    EXPECT_LE(pops, 200u);
    EXPECT_EQ(TScriptedPop::Alive, 0);
}

} // namespace
