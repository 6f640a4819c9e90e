#pragma once

#include "messaging/QVMessagingU.h"

#include <atomic>
#include <chrono>
#include <memory>

// Messages that count their own destruction, so tests can see who destroyed what.
struct DestroyCount {
    std::atomic<int> Value{0};
};

class TProbeMsg : public TAsyncMsg {
public:
    explicit TProbeMsg(std::shared_ptr<DestroyCount> Count, int Tag = 0,
                       IQVMsgHandler* From = nullptr)
        : TAsyncMsg(From)
        , Tag(Tag)
        , FCount(std::move(Count)) {}
    ~TProbeMsg() override { ++FCount->Value; }

    const int Tag;

private:
    std::shared_ptr<DestroyCount> FCount;
};

class TProbeSyncMsg : public TSyncMsg {
public:
    explicit TProbeSyncMsg(std::shared_ptr<DestroyCount> Count)
        : FCount(std::move(Count)) {}
    ~TProbeSyncMsg() override { ++FCount->Value; }

private:
    std::shared_ptr<DestroyCount> FCount;
};

inline long ElapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - since)
                                 .count());
}
