#include "platform/Event.h"

#include <chrono>

TEvent::TEvent(bool InitialState)
    : FSignaled(InitialState) {}

void TEvent::SetEvent() {
    {
        TMutexLock lock(FMutex);
        FSignaled = true;
    }
    FCondition.NotifyAll();
}

void TEvent::ResetEvent() {
    TMutexLock lock(FMutex);
    FSignaled = false;
}

TWaitResult TEvent::WaitFor(int32_t TimeOut) {
    TMutexLock lock(FMutex);
    if (TimeOut < 0) {
        while (!FSignaled) {
            FCondition.Wait(FMutex);
        }
        return TWaitResult::wrSignaled;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
    while (!FSignaled) {
        if (FCondition.WaitUntil(FMutex, deadline) == std::cv_status::timeout) {
            return FSignaled ? TWaitResult::wrSignaled : TWaitResult::wrTimeout;
        }
    }
    return TWaitResult::wrSignaled;
}
