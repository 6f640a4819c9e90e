// End-to-end pop figures of the real program, for a JScript rule and the same rule in VBScript.
// For each language the program is started with its own settings, a free port and the rule,
// whose first statement appends a line to a trace file and whose last statement appends one to a
// done file. Pops with ten parameters are sent one at a time, the next once the done file shows
// that the rule has finished:
//   - 500 pops 20 ms apart (pops come seconds apart in use, and the program does its idle-time
//     work in the pause), the first ten of them not timed;
//   - then back to back up to the total (10,000 unless told), the next pop sent at once (but
//     for the one after the memory reading at 1,000 pops, which is not timed);
// each timed from the start of its HTTP request to the rule's write of the trace file, seen
// through inotify by a thread that does nothing else. Resident memory of the idle program is read
// after start, after 1,000 pops and after the total.
// Usage: bench_e2e_pop [total pops, at least 1000; default 10000]

#include "Percentile.h"
#include "e2e/PopClient.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace E2E;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int SpacedPops = 500;
constexpr int UntimedPops = 10;
constexpr int FirstMemoryPops = 1000;

std::string ParamName(int Index) {
    return "p" + std::to_string(Index);
}

// The rule in one language: its file's extension and its text, given the trace and done files.
struct TLanguage {
    const char* Name;
    const char* Extension;
    std::string (*Rule)(const std::string& TraceFile, const std::string& DoneFile);
};

std::string JScriptRule(const std::string& TraceFile, const std::string& DoneFile) {
    std::string rule = "function ScreenPop() {\n"
                       "    var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\n"
                       "    var trace = fso.OpenTextFile(\"" +
                       TraceFile +
                       "\", 8, true);\n"
                       "    trace.WriteLine(\"pop\");\n"
                       "    trace.Close();\n"
                       "    var all = \"\";\n";
    for (int i = 0; i < 10; ++i) {
        rule += "    all += Params.ParamByName(\"" + ParamName(i) + "\");\n";
    }
    rule += "    SessionParams.SetParamByName(\"last\", all);\n"
            "    var done = fso.OpenTextFile(\"" +
            DoneFile +
            "\", 8, true);\n"
            "    done.WriteLine(\"done\");\n"
            "    done.Close();\n"
            "}\n";
    return rule;
}

std::string VBScriptRule(const std::string& TraceFile, const std::string& DoneFile) {
    std::string rule = "Function ScreenPop()\n"
                       "    Dim fso, trace, all, done\n"
                       "    Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                       "    Set trace = fso.OpenTextFile(\"" +
                       TraceFile +
                       "\", 8, True)\n"
                       "    trace.WriteLine \"pop\"\n"
                       "    trace.Close\n"
                       "    all = \"\"\n";
    for (int i = 0; i < 10; ++i) {
        rule += "    all = all & Params.ParamByName(\"" + ParamName(i) + "\")\n";
    }
    rule += "    SessionParams.SetParamByName \"last\", all\n"
            "    Set done = fso.OpenTextFile(\"" +
            DoneFile +
            "\", 8, True)\n"
            "    done.WriteLine \"done\"\n"
            "    done.Close\n"
            "End Function\n";
    return rule;
}

const TLanguage Languages[] = {{"JScript", ".js", JScriptRule}, {"VBScript", ".vbs", VBScriptRule}};

// Watches the trace and done files from a thread of its own, which notes the time each change
// is seen, so that the time of a write does not depend on when the sender looks.
class TRuleWatch {
public:
    TRuleWatch(const std::string& TraceFile, const std::string& DoneFile)
        : FInotify(inotify_init1(IN_CLOEXEC))
        , FStop(eventfd(0, EFD_CLOEXEC)) {
        if (FInotify < 0 || FStop < 0) {
            throw std::runtime_error("cannot watch the rule's files");
        }
        FTraceWatch = inotify_add_watch(FInotify, TraceFile.c_str(), IN_MODIFY);
        FDoneWatch = inotify_add_watch(FInotify, DoneFile.c_str(), IN_MODIFY);
        if (FTraceWatch < 0 || FDoneWatch < 0) {
            throw std::runtime_error("cannot watch the rule's files");
        }
        FThread = std::thread([this] { Watch(); });
    }
    ~TRuleWatch() {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(FStop, &one, sizeof one);
        FThread.join();
        ::close(FInotify);
        ::close(FStop);
    }
    TRuleWatch(const TRuleWatch&) = delete;
    TRuleWatch& operator=(const TRuleWatch&) = delete;

    // Waits up to 10 s for a pop's rule to write the trace file and then the done file; the
    // time the trace file's write was seen, or nothing on time-out. A change of the done file
    // seen before the trace file's belongs to an earlier pop and is passed over.
    std::optional<Clock::time_point> WaitRuleRun() {
        std::unique_lock lock(FLock);
        std::optional<Clock::time_point> traced;
        const auto deadline = Clock::now() + 10s;
        while (true) {
            while (!FChanges.empty()) {
                const TChange change = FChanges.front();
                FChanges.pop_front();
                if (!traced && change.Watch == FTraceWatch) {
                    traced = change.Seen;
                } else if (traced && change.Watch == FDoneWatch) {
                    return traced;
                }
            }
            if (FChanged.wait_until(lock, deadline) == std::cv_status::timeout &&
                FChanges.empty()) {
                return std::nullopt;
            }
        }
    }

private:
    struct TChange {
        int Watch;
        Clock::time_point Seen;
    };

    void Watch() {
        alignas(inotify_event) char events[4096];
        while (true) {
            pollfd ready[2] = {{FInotify, POLLIN, 0}, {FStop, POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0 || (ready[1].revents & POLLIN) != 0) {
                return;
            }
            const auto seen = Clock::now();
            const ssize_t size = ::read(FInotify, events, sizeof events);
            std::lock_guard lock(FLock);
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                FChanges.push_back({event->wd, seen});
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            FChanged.notify_one();
        }
    }

    int FInotify;
    int FStop;
    int FTraceWatch = -1;
    int FDoneWatch = -1;
    // FChanges is filled by the watching thread and taken by the sender, both under FLock.
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TChange> FChanges;
    std::thread FThread;
};

struct TFigures {
    std::vector<double> SpacedMs;
    std::vector<double> BackToBackMs;
    long IdleKb = 0;
    long FirstKb = 0;
    long TotalKb = 0;
};

// Runs Pops pops against a program running Language's rule; raises std::runtime_error when
// the program does not start or a pop is not taken or does not run.
TFigures Measure(const TLanguage& Language, int Pops) {
    TProgramFolder folder;
    const uint16_t port = FreePort();
    const std::string trace = folder.Root() + "/trace.txt";
    const std::string done = folder.Root() + "/done.txt";
    const std::string rule = folder.Root() + "/rule" + Language.Extension;
    std::ofstream(rule) << Language.Rule(trace, done);
    std::ofstream(trace).flush();
    std::ofstream(done).flush();
    folder.WriteUserHive(UserHiveWithPortAndRuleFile(port, rule));

    auto program = folder.StartFirst("program");
    if (!program) {
        throw std::runtime_error("the program did not start:\n" +
                                 ReadFile(folder.ErrFile("program")));
    }
    if (!WaitEndpoint(port)) {
        throw std::runtime_error("the endpoint did not answer");
    }
    TFigures figures;
    std::this_thread::sleep_for(1s);
    figures.IdleKb = ResidentKb(program->Pid());

    std::vector<std::string> items{"contactId=4711", "createTime=2026-12-12 10:00:00",
                                   "popEvent=ringing"};
    for (int i = 0; i < 10; ++i) {
        items.push_back(ParamName(i) + "=value of parameter " + std::to_string(i));
    }
    const std::string popString = PopStrings(items).at(0);

    TRuleWatch watch(trace, done);
    for (int pop = 1; pop <= Pops; ++pop) {
        // The pause comes before each spaced pop, so the first pop back to back follows the
        // last spaced one at once.
        const bool spaced = pop <= SpacedPops;
        if (spaced) {
            std::this_thread::sleep_for(20ms);
        }
        const auto start = Clock::now();
        if (PostPopString(port, popString) != 200) {
            throw std::runtime_error("pop " + std::to_string(pop) + " was not taken");
        }
        const std::optional<Clock::time_point> traced = watch.WaitRuleRun();
        if (!traced) {
            throw std::runtime_error("pop " + std::to_string(pop) + " did not run");
        }
        const double ms = std::chrono::duration<double, std::milli>(*traced - start).count();
        if (spaced) {
            if (pop > UntimedPops) {
                figures.SpacedMs.push_back(ms);
            }
        } else if (pop != FirstMemoryPops + 1) {
            // The pop after the memory reading follows a pause of a second: it is not timed.
            figures.BackToBackMs.push_back(ms);
        }
        if (pop == FirstMemoryPops) {
            std::this_thread::sleep_for(1s);
            figures.FirstKb = ResidentKb(program->Pid());
        }
    }
    std::this_thread::sleep_for(1s);
    figures.TotalKb = ResidentKb(program->Pid());
    const size_t traced = LineCount(trace);
    const size_t finished = LineCount(done);
    PostPopString(port, "terminate=");
    program->WaitExit(15s);
    if (traced != static_cast<size_t>(Pops) || finished != static_cast<size_t>(Pops)) {
        throw std::runtime_error("the rule ran " + std::to_string(traced) + " times and finished " +
                                 std::to_string(finished) + " times for " + std::to_string(Pops) +
                                 " pops");
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const int pops = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (pops < FirstMemoryPops) {
        std::fprintf(stderr, "usage: bench_e2e_pop [total pops, at least %d]\n", FirstMemoryPops);
        return 2;
    }
    std::printf("pops per language: %d 20 ms apart (the first %d not timed), then %d back to "
                "back; latency from the HTTP send to the rule's first statement\n",
                SpacedPops, UntimedPops, pops - SpacedPops);
    for (const TLanguage& language : Languages) {
        try {
            const TFigures figures = Measure(language, pops);
            std::printf("%-8s 20 ms apart: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                        language.Name, Percentile(figures.SpacedMs, 50),
                        Percentile(figures.SpacedMs, 99), Percentile(figures.SpacedMs, 100));
            std::printf("%-8s back to back: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                        language.Name, Percentile(figures.BackToBackMs, 50),
                        Percentile(figures.BackToBackMs, 99),
                        Percentile(figures.BackToBackMs, 100));
            std::printf("%-8s resident memory: idle after start %.1f MB, after %d pops %.1f MB, "
                        "after %d pops %.1f MB (growth %+.1f MB)\n",
                        language.Name, figures.IdleKb / 1024.0, FirstMemoryPops,
                        figures.FirstKb / 1024.0, pops, figures.TotalKb / 1024.0,
                        (figures.TotalKb - figures.FirstKb) / 1024.0);
            std::fflush(stdout);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", language.Name, error.what());
            return 1;
        }
    }
    return 0;
}
