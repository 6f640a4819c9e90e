#include "intake/HttpTestClient.h"
#include "intake/IntakeTestSupport.h"
#include "intake/QVContactRecord.h"
#include "intake/QVHttpPopServer.h"
#include "intake/QVPopStringProcessor.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <gtest/gtest.h>

namespace {

using TItems = std::vector<std::string>;

// The pop sender against the running endpoint with the real pop-string processing.
class QvpopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    void SetUp() override {
        FPort = FreePort();
        FServer.Start([this] { return FPort; });
        ASSERT_TRUE(FServer.Active());
    }

    // Runs qvpop with Args after --port; returns its exit code and keeps its output.
    int Run(std::vector<std::string> Args) {
        Args.insert(Args.begin(), {"--port", std::to_string(FPort)});
        Poco::Pipe out;
        auto handle = Poco::Process::launch(QVPOP_EXECUTABLE, Args, nullptr, &out, &out);
        Poco::PipeInputStream stream(out);
        FOutput.assign(std::istreambuf_iterator<char>(stream), {});
        return handle.wait();
    }

    TRecordingLog FLog;
    TRecordingDispatcher FDispatcher;
    TShutdownRecorder FShutdown;
    TPopStringProcessor FProcessor{FDispatcher, FShutdown.Callback()};
    uint16_t FPort = 0;
    TPopHttpServer FServer{[this](const std::string& Pop) { FProcessor.ProcessPopString(Pop); }};
    std::string FOutput;
};

TEST_F(QvpopTest, DeliversOnePopWithItsItemsInOrder) {
    ASSERT_EQ(Run({"contactId=C 7", "createTime=2024-01-02 03:04:05", "popEvent=offered",
                   "note=a;b+c", "caf\xC3\xA9=\xC3\xA9t\xC3\xA9"}),
              0)
        << FOutput;
    const auto pops = FDispatcher.Pops();
    ASSERT_EQ(pops.size(), 1u) << FOutput;
    EXPECT_EQ(pops[0], (TItems{"contactId=C 7", "createTime=2024-01-02 03:04:05",
                               "popEvent=offered", "note=a;b+c", "caf\xC3\xA9=\xC3\xA9t\xC3\xA9",
                               "screenPopHash=" +
                                   QVContactRecord::CreatePopKey("2024-01-02 03:04:05", "C 7")}));
    EXPECT_NE(FOutput.find("< 200 OK"), std::string::npos) << FOutput;
}

TEST_F(QvpopTest, ChunkedModeGivesOnePopOverGetToo) {
    ASSERT_EQ(Run({"--chunks", "3", "--get", "contactId=C1", "popEvent=e"}), 0) << FOutput;
    const auto pops = FDispatcher.Pops();
    ASSERT_EQ(pops.size(), 1u) << FOutput;
    EXPECT_EQ(pops[0][0], "contactId=C1");
    EXPECT_EQ(pops[0][1], "popEvent=e");
    EXPECT_EQ(pops[0][2].rfind("createTime=", 0), 0u);
    const auto log = FLog.Entries();
    EXPECT_EQ(log, (TItems{"L Http server started. listening on port: " + std::to_string(FPort),
                           "L Recived part of message. Chunk number: 0",
                           "L Recived part of message. Chunk number: 1",
                           "L Recived last part of message. Chunk number: 2"}));
}

TEST_F(QvpopTest, TerminateAndAWrongHash) {
    ASSERT_EQ(Run({"contactId=C1", "createTime=T", "popEvent=e", "screenPopHash=0"}), 0);
    EXPECT_TRUE(FDispatcher.Pops().empty());
    EXPECT_EQ(FLog.Entries().back(), "E Screenpop contact data is incorrect! (18016)");

    ASSERT_EQ(Run({"--terminate"}), 0) << FOutput;
    EXPECT_EQ(FDispatcher.StopCalls(), 1);
    EXPECT_EQ(FShutdown.Requests(), 1);

    FServer.Stop();
    EXPECT_EQ(Run({"--raw", "x"}), 2); // nothing listens any more
}

} // namespace
