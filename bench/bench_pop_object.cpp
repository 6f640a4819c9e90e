// One complete pop on the GUI thread, as the popper drives the pop object by member name:
// InitNewPop, ten AddKeyValue, and Pop of a small JScript rule that reads every pair and sets a
// session variable. The rule file is read and compiled at every pop. Reported per pop: the
// median of the repetitions' means, and the median and 99th percentile of single pops.
//
// Two cases: pops with the GUI thread's event loop running between them (as in the program, where
// pops come seconds apart and the script host makes its next engine meanwhile), and pops back to
// back, where every pop also makes its engine.
#include "Percentile.h"
#include "log/QVLog.h"
#include "platform/automation/LateBinding.h"
#include "platform/scripthost/JScriptEngine.h"
#include "platform/scripthost/ScriptControl.h"
#include "pop/QVPopConsole.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitSessionParams.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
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

constexpr char Rule[] = R"(function ScreenPop() {
    var seen = [];
    for (var i = 0; i < Params.Count; i++) seen.push(Params.ParamByIndex(i));
    var contact = Params.ParamByName("contactId");
    SessionParams.SetParamByName("lastPop", contact + ":" + seen.join(","));
}
)";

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

void CompletePops(benchmark::State& state, bool IdleBetweenPops) {
    static QCoreApplication app(argc, argv);
    RegisterJScriptEngine();
    TNullLog log;
    TBenchConsole console;
    TSessionVariables store;
    QVLog::SetLog(&log);
    SetPopConsole(&console);
    SetSessionVariables(&store);
    QTemporaryDir dir;
    const QString rule = dir.filePath("rule.js");
    {
        QFile file(rule);
        file.open(QIODevice::WriteOnly);
        file.write(Rule);
    }
    TComPtr<IDispatch> pop(new TTQVScreenPop());
    Call(pop.get(), "InitializePop", {rule});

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
        if (IdleBetweenPops) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    if (store.GetParamByName("lastPop").ToString().isEmpty()) {
        state.SkipWithError("the rule did not run");
    }
    state.counters["median_us"] = Percentile(micros, 50);
    state.counters["p99_us"] = Percentile(micros, 99);

    pop.reset();
    SetSessionVariables(nullptr);
    SetPopConsole(nullptr);
    QVLog::SetLog(nullptr);
}
void BM_CompletePop(benchmark::State& state) {
    CompletePops(state, true);
}
void BM_CompletePopBackToBack(benchmark::State& state) {
    CompletePops(state, false);
}
BENCHMARK(BM_CompletePop)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CompletePopBackToBack)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
