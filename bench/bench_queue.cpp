// Hand-over through the popper's kind of queue: throughput from one producer thread to one
// consumer thread, and the latency of one hand-over to a consumer already waiting.
#include "Percentile.h"
#include "messaging/QVMessagingU.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class TStampMsg : public TAsyncMsg {
public:
    TStampMsg()
        : TAsyncMsg(nullptr)
        , Sent(Clock::now()) {}
    const Clock::time_point Sent;
};

// Messages per second: the producer posts state.range(0) messages, the consumer takes them all.
void BM_QueueThroughput(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TQVQueue queue;
        std::thread producer([&] {
            for (int i = 0; i < count; ++i) {
                queue.EnQueue(NewMessage<TStampMsg>());
            }
        });
        for (int taken = 0; taken < count;) {
            if (queue.GetMessage()) {
                ++taken;
            }
        }
        producer.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The consumer waits in GetMessage; the producer posts one message at a time, each only after
// the previous one arrived, so every hand-over wakes a waiting consumer. Reports the median and
// the 99th percentile of the time from EnQueue to the consumer holding the message.
void BM_HandOverLatency(benchmark::State& state) {
    TQVQueue queue;
    std::vector<double> latencies;
    std::atomic<bool> arrived{false};
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
        while (!stop) {
            MessagePtr msg = queue.GetMessage();
            if (msg) {
                auto* m = static_cast<TStampMsg*>(msg.get());
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - m->Sent).count());
                arrived = true;
            }
        }
    });
    for (auto _ : state) {
        arrived = false;
        // Give the consumer time to be back in its wait.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        queue.EnQueue(NewMessage<TStampMsg>());
        while (!arrived) {
            std::this_thread::yield();
        }
    }
    stop = true;
    queue.EnQueue(nullptr);
    consumer.join();
    if (!latencies.empty()) {
        state.counters["median_us"] = Percentile(latencies, 50);
        state.counters["p99_us"] = Percentile(latencies, 99);
    }
}

BENCHMARK(BM_QueueThroughput)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandOverLatency)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
