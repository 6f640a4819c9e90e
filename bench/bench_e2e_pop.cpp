// End-to-end pop figures of the real program: it is started with its own settings, a free port
// and a JScript rule whose first statement appends a line to a trace file; then
//   - latency: 1,000 single-chunk pops with ten parameters, one at a time and 20 ms apart (pops
//     come seconds apart in use, and the program makes its next script engine in the pause), each
//     timed from the start of its HTTP request to the rule's write of the trace file (seen
//     through inotify);
//   - throughput: 1,000 pops sent back to back, timed until the trace shows them all;
//   - resident memory of the idle program after start and after those pops.
// Usage: bench_e2e_pop [pops, default 1000]

#include "Percentile.h"
#include "e2e/PopClient.h"

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace E2E;
using Clock = std::chrono::steady_clock;

namespace {

std::string Rule(const std::string& TraceFile) {
    std::string rule = "function ScreenPop() {\n"
                       "    var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\n"
                       "    var trace = fso.OpenTextFile(\"" +
                       TraceFile +
                       "\", 8, true);\n"
                       "    trace.WriteLine(\"pop\");\n"
                       "    trace.Close();\n"
                       "    var all = \"\";\n";
    for (int i = 0; i < 10; ++i) {
        rule += "    all += Params.ParamByName(\"p" + std::to_string(i) + "\");\n";
    }
    rule += "    SessionParams.SetParamByName(\"last\", all);\n}\n";
    return rule;
}

} // namespace

int main(int argc, char** argv) {
    const int pops = argc > 1 ? std::atoi(argv[1]) : 1000;
    TProgramFolder folder;
    const uint16_t port = FreePort();
    const std::string trace = folder.Root() + "/trace.txt";
    const std::string rule = folder.Root() + "/rule.js";
    std::ofstream(rule) << Rule(trace);
    std::ofstream(trace).flush();
    folder.WriteUserHive(UserHiveWithPortAndRuleFile(port, rule));

    auto program = folder.StartFirst("program");
    if (!program) {
        std::fprintf(stderr, "the program did not start:\n%s\n",
                     ReadFile(folder.ErrFile("program")).c_str());
        return 1;
    }
    auto post = [&](const std::string& PopString) { return PostPopString(port, PopString); };
    if (!WaitEndpoint(port)) {
        std::fprintf(stderr, "the endpoint did not answer\n");
        return 1;
    }
    std::this_thread::sleep_for(1s);
    const long idleKb = ResidentKb(program->Pid());

    std::vector<std::string> items{"contactId=4711", "createTime=2026-12-12 10:00:00",
                                   "popEvent=ringing"};
    for (int i = 0; i < 10; ++i) {
        items.push_back("p" + std::to_string(i) + "=value of parameter " + std::to_string(i));
    }
    const std::string popString = PopStrings(items).at(0);

    // Latency, one pop at a time.
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, trace.c_str(), IN_MODIFY);
    std::vector<double> latencyMs;
    for (int i = 0; i < pops; ++i) {
        const auto start = Clock::now();
        if (post(popString) != 200) {
            std::fprintf(stderr, "pop %d was not taken\n", i);
            return 1;
        }
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1) {
            std::fprintf(stderr, "pop %d did not run\n", i);
            return 1;
        }
        const auto end = Clock::now();
        char events[4096];
        [[maybe_unused]] auto ignored = ::read(watch, events, sizeof events);
        latencyMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        // The rule's other statements finish before the next pop is sent.
        WaitUntil([&] { return LineCount(trace) >= static_cast<size_t>(i + 1); }, 10s);
        std::this_thread::sleep_for(20ms);
    }
    ::close(watch);
    std::this_thread::sleep_for(1s);
    const long afterKb = ResidentKb(program->Pid());

    // Throughput, back to back.
    const size_t before = LineCount(trace);
    const auto start = Clock::now();
    for (int i = 0; i < pops; ++i) {
        post(popString);
    }
    WaitUntil([&] { return LineCount(trace) >= before + pops; }, 120s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(1s);
    const long finalKb = ResidentKb(program->Pid());

    std::printf("pops: %d one at a time, then %d back to back\n", pops, pops);
    std::printf("latency HTTP send -> rule's first statement: median %.3f ms, p99 %.3f ms, "
                "max %.3f ms\n",
                Percentile(latencyMs, 50), Percentile(latencyMs, 99), Percentile(latencyMs, 100));
    std::printf("throughput: %.0f pops/s (%zu of %d run in %.2f s)\n",
                (LineCount(trace) - before) / seconds, LineCount(trace) - before, pops, seconds);
    std::printf("resident memory: idle after start %.1f MB, after %d pops %.1f MB, after %d "
                "pops %.1f MB\n",
                idleKb / 1024.0, pops, afterKb / 1024.0, 2 * pops, finalKb / 1024.0);
    post("terminate=");
    program->WaitExit(15s);
    return 0;
}
