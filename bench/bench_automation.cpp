// The cost of one late-bound call by name (ParamByName on a ScriptParams object): made on the
// GUI thread itself, and made from a worker thread on an object of the GUI apartment, the popper's
// case, with the GUI thread serving calls from its event loop or from the apartment's wait helper.
// The marshaled figures are per call, from the worker's side: median and 99th percentile.
#include "Percentile.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "platform/automation/LateBinding.h"
#include "pop/UnitScriptParams.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int argc = 1;
char arg0[] = "bench_automation";
char* argv[] = {arg0, nullptr};

QCoreApplication& App() {
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_LateBoundCallOnGuiThread(benchmark::State& state) {
    App();
    TComPtr<IDispatch> params(new TScriptParams);
    std::vector<Variant> pair{"contactId", "4711"};
    OleCall(params.get(), "SetParamValue", pair);
    std::vector<Variant> name{"CONTACTID"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(OleCall(params.get(), "ParamByName", name));
    }
}

enum TServing { ServedByEventLoop, ServedByWaitHelper };

void BM_MarshaledCallFromWorker(benchmark::State& state) {
    const auto serving = static_cast<TServing>(state.range(0));
    const int calls = static_cast<int>(state.range(1));
    App();
    TGuiApartment gui;
    CreateScriptParamsFactory();
    ComServer().RegisterClassObjects(gui.Apartment());

    std::vector<double> latencies;
    latencies.reserve(calls);
    for (auto _ : state) {
        latencies.clear();
        std::atomic<bool> done{false};
        QEventLoop loop;
        std::thread worker([&] {
            TComPtr<IDispatch> params = CreateOleObject("QVScreenPopLib.ScriptParams");
            std::vector<Variant> pair{"contactId", "4711"};
            OleCall(params.get(), "SetParamValue", pair);
            std::vector<Variant> name{"CONTACTID"};
            for (int i = 0; i < calls; ++i) {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(OleCall(params.get(), "ParamByName", name));
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            params.reset();
            done = true;
            gui.Apartment().WakeWaiters();
            QMetaObject::invokeMethod(
                &loop, [&] { loop.quit(); }, Qt::QueuedConnection);
        });
        if (serving == ServedByEventLoop) {
            loop.exec();
        } else {
            gui.Apartment().WaitServingCalls([&] { return done.load(); }, -1);
        }
        worker.join();
    }
    ComServer().Finalize();

    state.counters["median_us"] = Percentile(latencies, 50);
    state.counters["p99_us"] = Percentile(latencies, 99);
    state.SetItemsProcessed(int64_t(state.iterations()) * calls);
    state.SetLabel(serving == ServedByEventLoop ? "event loop" : "wait helper");
}

BENCHMARK(BM_LateBoundCallOnGuiThread);
BENCHMARK(BM_MarshaledCallFromWorker)
    ->Args({ServedByEventLoop, 20000})
    ->Args({ServedByWaitHelper, 20000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
