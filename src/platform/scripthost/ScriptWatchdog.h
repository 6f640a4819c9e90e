#pragma once

#include "platform/Mutex.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

// A thread that stops a script call running longer than its time-out: the host arms it before
// the call and disarms it afterwards; when the time-out passes while it is armed, it calls the
// interrupt function once, under its lock, so the host may destroy what the function touches
// as soon as Disarm returns.
class TScriptWatchdog {
public:
    TScriptWatchdog();
    // Ends and joins the thread.
    ~TScriptWatchdog();
    TScriptWatchdog(const TScriptWatchdog&) = delete;
    TScriptWatchdog& operator=(const TScriptWatchdog&) = delete;

    // Watches a call from now on for Milliseconds.
    void Arm(int32_t Milliseconds, std::function<void()> Interrupt);
    // Ends the watch; returns whether the interrupt function was called during it.
    bool Disarm();

private:
    void Watch();

    TMutex FLock;
    TConditionVariable FWake;
    bool FStop GUARDED_BY(FLock) = false;
    bool FArmed GUARDED_BY(FLock) = false;
    bool FFired GUARDED_BY(FLock) = false;
    std::chrono::steady_clock::time_point FDeadline GUARDED_BY(FLock);
    std::function<void()> FInterrupt GUARDED_BY(FLock);
    // Started last, joined first.
    std::thread FThread;
};
