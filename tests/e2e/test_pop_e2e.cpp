#include "e2e/PopClient.h"
#include "e2e/ProgramFixture.h"

#include <csignal>
#include <filesystem>
#include <set>

using namespace E2E;

namespace {

// A JScript rule that appends one line per pop to a trace file: the number of parameters, then
// each value in order, then contactId looked up by name without the object prefix.
std::string TraceRule(const std::string& TraceFile) {
    return "function ScreenPop() {\n"
           "    var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\n"
           "    var values = [];\n"
           "    for (var i = 0; i < Params.Count; i++) values.push(Params.ParamByIndex(i));\n"
           "    var file = fso.OpenTextFile(\"" +
           TraceFile +
           "\", 8, true);\n"
           "    file.WriteLine(Params.Count + \"|\" + values.join(\"|\") + \"|\" +\n"
           "                   ParamByName(\"contactId\"));\n"
           "    file.Close();\n"
           "}\n";
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

class PopE2E : public TProgramFixture {
protected:
    void SetUp() override {
        FPort = FreePort();
        FTrace = Root() + "/trace.txt";
        const std::string rule = Root() + "/rule.js";
        std::ofstream(rule) << TraceRule(FTrace);
        WriteUserHive(UserHiveWithPortAndRuleFile(FPort, rule));
    }

    int Post(const std::string& PopString) { return PostPopString(FPort, PopString); }
    bool WaitListening() { return WaitEndpoint(FPort); }

    std::vector<std::string> Trace() const { return Lines(ReadFile(FTrace)); }
    bool WaitTraceLines(size_t Count, std::chrono::milliseconds Timeout) const {
        return WaitUntil([&] { return Trace().size() >= Count; }, Timeout);
    }

    uint16_t FPort = 0;
    std::string FTrace;
};

const std::vector<std::string> kContact{"contactId=4711", "createTime=2026-12-12 10:00:00",
                                        "popEvent=ringing", "note=a;b c"};
// What the trace shows for kContact: the key the record carries is the fifth parameter.
std::string ExpectedTraceLine() {
    const std::string key = QVContactRecord::CreatePopKey("2026-12-12 10:00:00", "4711");
    return "5|4711|2026-12-12 10:00:00|ringing|a;b c|" + key + "|4711";
}

TEST_F(PopE2E, PopsInOneAndInThreeChunksRunTheRuleOnceWithTheirContactData) {
    auto program = StartFirst("first");
    ASSERT_TRUE(WaitListening()) << ReadFile(ErrFile("first"));

    ASSERT_EQ(Post(PopStrings(kContact).at(0)), 200);
    ASSERT_TRUE(WaitTraceLines(1, 20s)) << ReadFile(ErrFile("first"));
    for (const std::string& chunk : PopStrings(kContact, 3)) {
        ASSERT_EQ(Post(chunk), 200);
    }
    ASSERT_TRUE(WaitTraceLines(2, 20s));
    EXPECT_EQ(Trace(), (std::vector<std::string>{ExpectedTraceLine(), ExpectedTraceLine()}));
}

TEST_F(PopE2E, PopWithAWrongKeyRunsNothing) {
    auto program = StartFirst("first");
    ASSERT_TRUE(WaitListening());
    std::vector<std::string> forged = kContact;
    forged.push_back("screenPopHash=00000000000000000000000000000000");
    // Refused after the answer: the endpoint only takes the pop string in.
    EXPECT_EQ(Post(PopStrings(forged).at(0)), 200);
    // A good pop afterwards is the only one the trace shows.
    ASSERT_EQ(Post(PopStrings(kContact).at(0)), 200);
    ASSERT_TRUE(WaitTraceLines(1, 20s));
    EXPECT_EQ(Trace(), std::vector<std::string>{ExpectedTraceLine()});
}

TEST_F(PopE2E, UriPopsOfAFirstInstanceAndOfASecondProcessRun) {
    const std::string uri = "vorlaovexagentpop:" + PopStrings(kContact).at(0);
    // A first instance started with the URI pops once its window exists.
    auto first = StartFirst("first", {uri});
    ASSERT_TRUE(WaitTraceLines(1, 20s)) << ReadFile(ErrFile("first"));
    ASSERT_TRUE(WaitListening());

    // A second process forwards its pop to the first and ends with 0.
    TProgram second(Env(), {uri}, ErrFile("second"));
    EXPECT_EQ(second.WaitExit(20s), 0);
    ASSERT_TRUE(WaitTraceLines(2, 20s));
    EXPECT_EQ(Trace(), (std::vector<std::string>{ExpectedTraceLine(), ExpectedTraceLine()}));
    EXPECT_FALSE(first->WaitExit(10ms).has_value());
}

TEST_F(PopE2E, TerminateCommandEndsTheProgramWithZero) {
    auto program = StartFirst("first");
    ASSERT_TRUE(WaitListening());
    ASSERT_EQ(Post(PopStrings(kContact).at(0)), 200);
    ASSERT_TRUE(WaitTraceLines(1, 20s));

    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(Post("terminate="), 200);
    // The popper is idle, so it notices within about five seconds; the bound leaves room.
    EXPECT_EQ(program->WaitExit(15s), 0) << ReadFile(ErrFile("first"));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 12s);
}

// A pop handed over by a second process started at the same moment as the first instance is
// not lost: the second waits for the first to listen (or, when it wins the lock itself, pops it).
TEST_F(PopE2E, APopForwardedWhileTheFirstInstanceStartsIsNotLost) {
    const std::string uri = "vorlaovexagentpop:" + PopStrings(kContact).at(0);
    for (size_t round = 1; round <= 3; ++round) {
        TProgram first(Env(), {}, ErrFile("first"));
        TProgram second(Env(), {uri}, ErrFile("second"));
        ASSERT_TRUE(WaitTraceLines(round, 20s)) << round << ReadFile(ErrFile("second"));
        EXPECT_EQ(Trace().size(), round);
        ASSERT_TRUE(WaitListening());
        EXPECT_EQ(Post("terminate="), 200);
        EXPECT_TRUE(first.WaitExit(20s).has_value());
        EXPECT_EQ(second.WaitExit(20s), 0) << ReadFile(ErrFile("second"));
    }
}

// A stop signal during a pop lets the rule finish, then the program ends with 0.
TEST_F(PopE2E, StopSignalsLetTheRunningPopFinish) {
    const std::string rule = Root() + "/slow.js";
    std::ofstream(rule) << "function ScreenPop() {\n"
                           "    var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\n"
                           "    var file = fso.OpenTextFile(\""
                        << FTrace
                        << "\", 8, true);\n"
                           "    file.WriteLine(\"first\"); file.Close();\n"
                           "    var end = new Date().getTime() + 1500;\n"
                           "    while (new Date().getTime() < end) {}\n"
                           "    file = fso.OpenTextFile(\""
                        << FTrace
                        << "\", 8, true);\n"
                           "    file.WriteLine(\"second\"); file.Close();\n"
                           "}\n";
    WriteUserHive(UserHiveWithPortAndRuleFile(FPort, rule));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::filesystem::remove(FTrace);
        auto program = StartFirst("first");
        ASSERT_TRUE(WaitListening());
        ASSERT_EQ(Post(PopStrings(kContact).at(0)), 200);
        ASSERT_TRUE(WaitTraceLines(1, 20s));
        ::kill(program->Pid(), signal);
        EXPECT_EQ(program->WaitExit(20s), 0) << signal << ReadFile(ErrFile("first"));
        EXPECT_EQ(Trace(), (std::vector<std::string>{"first", "second"})) << signal;
    }
}

TEST_F(PopE2E, AThousandPopsEachRunTheRuleOnce) {
    auto program = StartFirst("first");
    ASSERT_TRUE(WaitListening());
    constexpr int Pops = 1000;
    [[maybe_unused]] long warmKb = 0; // read only outside the sanitizer builds
    for (int i = 0; i < Pops; ++i) {
        const std::string id = std::to_string(100000 + i);
        ASSERT_EQ(
            Post(PopStrings({"contactId=" + id, "createTime=2026-12-12 10:00:00", "popEvent=x"})
                     .at(0)),
            200)
            << i;
        if (i == 99) {
            ASSERT_TRUE(WaitTraceLines(100, 30s));
            warmKb = ResidentKb(program->Pid());
        }
    }
    ASSERT_TRUE(WaitTraceLines(Pops, 120s)) << Trace().size();
    std::multiset<std::string> ids;
    for (const std::string& line : Trace()) {
        ids.insert(line.substr(line.rfind('|') + 1));
    }
    ASSERT_EQ(ids.size(), size_t{Pops});
    for (int i = 0; i < Pops; ++i) {
        EXPECT_EQ(ids.count(std::to_string(100000 + i)), 1u) << i;
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // After the warm-up, 900 more pops leave the resident memory about where it was (a leak of
    // one contact list per pop alone would show; the sanitizers' own bookkeeping grows).
    const long grownKb = ResidentKb(program->Pid()) - warmKb;
    EXPECT_LT(grownKb, 4096) << "grew by " << grownKb << " kB";
#endif
}

} // namespace
