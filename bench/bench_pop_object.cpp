// One complete pop on the GUI thread, as the popper drives the pop object by member name:
// InitNewPop, ten AddKeyValue, and Pop of a small rule that reads every pair and sets a session
// variable, written once in JScript and once in VBScript to do the same. The rule file is read
// and compiled at every pop. Reported per pop: the median of the repetitions' means, and the
// median and 99th percentile of single pops.
//
// Each language in two cases: pops back to back, where every pop also makes whatever the script
// host did not make beforehand; and pops 20 ms apart with the GUI thread's event loop running in
// the pause (as in the program, where pops come seconds apart and the script host does its
// idle-time work meanwhile). Only the pops are timed.
#include "Percentile.h"
#include "log/QVLog.h"
#include "platform/automation/LateBinding.h"
#include "platform/scripthost/JScriptEngine.h"
#include "platform/scripthost/ScriptControl.h"
#include "pop/QVPopConsole.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitSessionParams.h"
#include "vbscript/VBScriptEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int argc = 1;
char arg0[] = "bench_pop_object";
char* argv[] = {arg0, nullptr};

// The rule in both languages; File is the rule file's name, whose extension selects the
// language.
struct TRule {
    const char* File;
    const char* Text;
};

constexpr TRule JScriptRule{"rule.js", R"(function ScreenPop() {
    var seen = [];
    for (var i = 0; i < Params.Count; i++) seen.push(Params.ParamByIndex(i));
    var contact = Params.ParamByName("contactId");
    SessionParams.SetParamByName("lastPop", contact + ":" + seen.join(","));
}
)"};

constexpr TRule VBScriptRule{"rule.vbs", R"(Function ScreenPop()
    Dim seen(), i, contact
    ReDim seen(Params.Count - 1)
    For i = 0 To Params.Count - 1
        seen(i) = Params.ParamByIndex(i)
    Next
    contact = Params.ParamByName("contactId")
    SessionParams.SetParamByName "lastPop", contact & ":" & Join(seen, ",")
End Function
)"};

// What both rules leave in the session variable lastPop after a pop.
const QString ExpectedLastPop = QStringLiteral(
    "4711:4711,value 1,value 2,value 3,value 4,value 5,value 6,value 7,value 8,value 9");

// The console window's part, without a window: it keeps the script host.
class TBenchConsole : public IPopConsole {
public:
    TScriptControl* GetScriptControl() override { return FHost.get(); }
    void SetScriptControl(std::unique_ptr<TScriptControl> Control) override {
        FHost = std::move(Control);
    }
    HWND ConsoleHandle() const override { return 0; }
    void SetDefaultScriptFile(const std::string&) override {}
    void ClearKeyValueListFromCOM() override {}
    void AddKeyValueFromCOM(const std::string&, const std::string&) override {}

private:
    std::unique_ptr<TScriptControl> FHost;
};

// A log that keeps nothing, so the figure is the pop's own.
class TNullLog : public ILog {
public:
    void LogStr(const std::string&) override {}
    void LogError(const std::string&, int32_t) override {}
    void DisplayErrorMessage(int32_t) override {}
};

int32_t Call(IDispatch* Pop, const char* Member, std::vector<Variant> Args) {
    Args.emplace_back();
    const int32_t res = OleCall(Pop, Member, Args).ToInt32();
    if (res != 0) {
        throw std::runtime_error(Args.back().ToString().toStdString());
    }
    return res;
}

// Runs the GUI thread's event loop for Milliseconds.
void RunEventLoop(int Milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void CompletePops(benchmark::State& state, const TRule& Rule, bool Spaced) {
    static QCoreApplication app(argc, argv);
    RegisterJScriptEngine();
    RegisterVBScriptEngine();
    TNullLog log;
    TBenchConsole console;
    TSessionVariables store;
    QVLog::SetLog(&log);
    SetPopConsole(&console);
    SetSessionVariables(&store);
    QTemporaryDir dir;
    const QString rule = dir.filePath(QString::fromLatin1(Rule.File));
    {
        QFile file(rule);
        if (!file.open(QIODevice::WriteOnly) || file.write(Rule.Text) < 0) {
            throw std::runtime_error("cannot write the rule file");
        }
    }
    TComPtr<IDispatch> pop(new TTQVScreenPop());
    Call(pop.get(), "InitializePop", {rule});
    RunEventLoop(20);

    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        Call(pop.get(), "InitNewPop", {});
        Call(pop.get(), "AddKeyValue", {"contactId", "4711"});
        for (int i = 1; i < 10; ++i) {
            Call(pop.get(), "AddKeyValue",
                 {QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i)});
        }
        Call(pop.get(), "Pop", {"offered"});
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (Spaced) {
            state.PauseTiming();
            RunEventLoop(20);
            state.ResumeTiming();
        }
    }
    const QString lastPop = store.GetParamByName("lastPop").ToString();
    if (lastPop != ExpectedLastPop) {
        const std::string error = "the rule left lastPop = '" + lastPop.toStdString() + "'";
        state.SkipWithError(error.c_str());
    } else {
        state.counters["median_us"] = Percentile(micros, 50);
        state.counters["p99_us"] = Percentile(micros, 99);
    }

    pop.reset();
    SetSessionVariables(nullptr);
    SetPopConsole(nullptr);
    QVLog::SetLog(nullptr);
}

// Back to back, the library chooses the number of pops; 20 ms apart, a fixed number keeps the
// run short.
const bool Registered = [] {
    for (const bool spaced : {false, true}) {
        for (const TRule* rule : {&JScriptRule, &VBScriptRule}) {
            const std::string name = std::string("BM_CompletePop/") +
                                     (rule == &JScriptRule ? "JScript" : "VBScript") +
                                     (spaced ? "/20msApart" : "/BackToBack");
            benchmark::internal::Benchmark* bench =
                benchmark::RegisterBenchmark(name.c_str(), CompletePops, *rule, spaced)
                    ->Unit(benchmark::kMicrosecond)
                    ->ReportAggregatesOnly(true);
            if (spaced) {
                bench->Iterations(300)->Repetitions(3);
            } else {
                bench->Repetitions(5);
            }
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
