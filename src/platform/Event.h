#pragma once

#include "platform/Mutex.h"

#include <cstdint>

// How a wait on an event ended. Only wrSignaled and wrTimeout occur with this event; the others
// are the outcomes the platform wait can report, kept so that callers handle every one.
enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

// A manual-reset event: once set it stays signalled, releasing every waiter, until reset.
class TEvent {
public:
    explicit TEvent(bool InitialState = false);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits until the event is signalled or TimeOut milliseconds have passed; a negative TimeOut
    // waits without limit.
    TWaitResult WaitFor(int32_t TimeOut);

private:
    TMutex FMutex;
    TConditionVariable FCondition;
    bool FSignaled GUARDED_BY(FMutex);
};
