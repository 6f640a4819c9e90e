#include "platform/Event.h"

#include <chrono>

TEvent::TEvent(bool InitialState)
    : FSignaled(InitialState) {}

void TEvent::SetEvent() {
    {
        std::lock_guard lock(FMutex);
        FSignaled = true;
    }
    FCondition.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard lock(FMutex);
    FSignaled = false;
}

TWaitResult TEvent::WaitFor(int32_t TimeOut) {
    std::unique_lock lock(FMutex);
    auto signaled = [this] { return FSignaled; };
    if (TimeOut < 0) {
        FCondition.wait(lock, signaled);
        return TWaitResult::wrSignaled;
    }
    return FCondition.wait_for(lock, std::chrono::milliseconds(TimeOut), signaled)
               ? TWaitResult::wrSignaled
               : TWaitResult::wrTimeout;
}
