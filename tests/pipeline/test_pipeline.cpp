// The pop road as one object, without a window: the settings it reads, an HTTP pop over a real
// socket reaching the real pop object and a VBScript rule, the terminate command's shutdown
// request, and the order of its taking down.

#include "intake/HttpTestClient.h"
#include "intake/QVContactRecord.h"
#include "intake/QVFormEncoding.h"
#include "log/QVLog.h"
#include "pipeline/QVPopPipeline.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "platform/scripthost/ScriptControl.h"
#include "pop/QVPopConsole.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"
#include "registry/TempHives.h"
#include "vbscript/VBScriptEngine.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Keeps the log's entries, from any thread.
class TEntryLog : public ILog {
public:
    void LogStr(const std::string& Str) override {
        std::lock_guard lock(FLock);
        FEntries.push_back(Str);
    }
    void LogError(const std::string& Str, int32_t ErrorNum) override {
        LogStr(QVLog::ErrorEntryText(Str, ErrorNum));
    }
    void DisplayErrorMessage(int32_t) override {}
    bool Has(const std::string& Entry) const {
        std::lock_guard lock(FLock);
        return std::find(FEntries.begin(), FEntries.end(), Entry) != FEntries.end();
    }

private:
    mutable std::mutex FLock;
    std::vector<std::string> FEntries;
};

// What the pop object needs of a console, without a window: the one script host, and the
// mirrored pairs.
class THeadlessConsole : public IPopConsole {
public:
    TScriptControl* GetScriptControl() override { return FHost.get(); }
    void SetScriptControl(std::unique_ptr<TScriptControl> Control) override {
        FHost = std::move(Control);
    }
    HWND ConsoleHandle() const override { return 0; }
    void SetDefaultScriptFile(const std::string&) override {}
    void ClearKeyValueListFromCOM() override { Mirrored.clear(); }
    void AddKeyValueFromCOM(const std::string& Key, const std::string& Value) override {
        Mirrored.push_back(Key + "=" + Value);
    }
    std::vector<std::string> Mirrored;

private:
    std::unique_ptr<TScriptControl> FHost;
};

constexpr const char* kRule = R"(Function ScreenPop()
    Dim fso, file, n
    n = SessionParams.GetParamByName("n")
    If n = "" Then n = 0
    SessionParams.SetParamByName "n", n + 1
    Set fso = CreateObject("Scripting.FileSystemObject")
    Set file = fso.OpenTextFile(Params.ParamByName("trace"), 8, True)
    file.WriteLine (n + 1) & " " & Params.ParamByName("contactId") & " " & Params.Count
    file.Close
End Function
)";

class PipelineTest : public ::testing::Test {
protected:
    PipelineTest() {
        RegisterVBScriptEngine();
        CreateScriptParamsFactory();
        CreateSessionParamsFactory();
        CreateQVScreenPopFactory();
        ComServer().RegisterClassObjects(Gui->Apartment());
        TTempHives::Write(FHives.Root() + "/rule.vbs", kRule);
        TTempHives::Write(FHives.UserHive(),
                          UserHiveWithPortAndRuleFile(FPort, FHives.Root() + "/rule.vbs"));
        QVLog::SetLog(&Log);
        SetPopConsole(&Console);
    }
    ~PipelineTest() override {
        Pipeline.reset();
        SetPopConsole(nullptr);
        QVLog::SetLog(nullptr);
        ComServer().Finalize();
        Gui.reset();
    }

    // Serves the popper's calls to the pop object on this (GUI) thread until Done, at most
    // 20 s.
    bool ServeUntil(const std::function<bool()>& Done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Done() && std::chrono::steady_clock::now() < deadline) {
            Gui->Apartment().WaitServingCalls(Done, 20);
        }
        return Done();
    }

    // Posts a pop string to the endpoint from another thread, as a browser would, while this
    // thread serves the pop object's calls; the HTTP status.
    int Post(const std::string& PopString) {
        std::atomic<int> status{0};
        std::thread client([&] {
            status =
                SendRequest("127.0.0.1", FPort, "POST", "/", "popString=" + FormEncode(PopString),
                            "application/x-www-form-urlencoded")
                    .Status;
        });
        ServeUntil([&] { return status.load() != 0; });
        client.join();
        return status;
    }

    std::string Trace() const { return TTempHives::Read(FHives.Root() + "/trace.txt"); }

    std::string PopString(const std::string& ContactId) const {
        const std::string record = BuildContactRecord(
            TNameValueList({"contactId=" + ContactId, "createTime=2026-12-12 10:00:00",
                            "popEvent=offered", "trace=" + FHives.Root() + "/trace.txt"}));
        return BuildPopStrings(record, 1).front();
    }

    static inline int Argc = 1;
    static inline char Arg0[] = "test_pipeline";
    static inline char* Argv[] = {Arg0, nullptr};
    QCoreApplication App{Argc, Argv};
    std::optional<TGuiApartment> Gui{std::in_place};
    TTempHives FHives;
    const uint16_t FPort = FreePort();
    TEntryLog Log;
    THeadlessConsole Console;
    std::atomic<int> ShutdownRequests{0};
    std::unique_ptr<TPopPipeline> Pipeline = std::make_unique<TPopPipeline>();
};

TEST_F(PipelineTest, AnHttpPopRunsTheRuleAndATerminateRequestsTheShutdown) {
    Pipeline->OpenSettings(nullptr);
    ASSERT_NE(Pipeline->Settings(), nullptr);
    Pipeline->Start({0, [this] { ++ShutdownRequests; }});
    ASSERT_NE(Pipeline->Endpoint(), nullptr);
    EXPECT_EQ(Pipeline->Endpoint()->Port(), FPort);
    EXPECT_TRUE(Log.Has("Http server started. listening on port: " + std::to_string(FPort)));

    // Two pops: the rule runs once for each, and the session variable crosses from one to the
    // next.
    ASSERT_EQ(Post(PopString("C1")), 200);
    ASSERT_TRUE(ServeUntil([&] { return Trace() == "1 C1 5\n"; })) << Trace();
    ASSERT_EQ(Post(PopString("C2")), 200);
    ASSERT_TRUE(ServeUntil([&] { return Trace() == "1 C1 5\n2 C2 5\n"; })) << Trace();
    EXPECT_EQ(Console.Mirrored.front(), "contactId=C2");
    EXPECT_TRUE(Log.Has("Pop: function ScreenPop executed in script"));

    EXPECT_EQ(Post("terminate="), 200);
    EXPECT_EQ(ShutdownRequests.load(), 1);
    EXPECT_FALSE(Pipeline->Dispatcher()->HasPopper());

    // Taken down: the endpoint no longer answers, and the stores are gone.
    Pipeline->Stop();
    EXPECT_EQ(Pipeline->Settings(), nullptr);
    EXPECT_EQ(Pipeline->Dispatcher(), nullptr);
    EXPECT_EQ(SessionVariables(), nullptr);
    EXPECT_THROW(SendRequest("127.0.0.1", FPort, "GET", "/"), std::exception);
    Pipeline->Stop(); // twice is harmless
}

// Without a settings store the road still starts; the endpoint reports why it cannot listen,
// and pop strings handed in directly are processed (and fail for want of a rule file).
TEST_F(PipelineTest, WithoutSettingsTheEndpointReportsAndNothingListens) {
    Pipeline->Start({0, {}});
    EXPECT_TRUE(Log.Has("Http server could not be started [No settings store]"));
    EXPECT_FALSE(Pipeline->Endpoint()->Active());
    EXPECT_NE(SessionVariables(), nullptr);
}

} // namespace
