#include "platform/scripthost/ScriptWatchdog.h"

TScriptWatchdog::TScriptWatchdog()
    : FThread([this] { Watch(); }) {}

TScriptWatchdog::~TScriptWatchdog() {
    {
        TMutexLock lock(FLock);
        FStop = true;
    }
    FWake.NotifyAll();
    FThread.join();
}

void TScriptWatchdog::Arm(int32_t Milliseconds, std::function<void()> Interrupt) {
    {
        TMutexLock lock(FLock);
        FArmed = true;
        FFired = false;
        FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
        FInterrupt = std::move(Interrupt);
    }
    FWake.NotifyAll();
}

bool TScriptWatchdog::Disarm() {
    TMutexLock lock(FLock);
    FArmed = false;
    FInterrupt = nullptr;
    return FFired;
}

void TScriptWatchdog::Watch() {
    TMutexLock lock(FLock);
    while (!FStop) {
        if (!FArmed || FFired) {
            FWake.Wait(FLock);
            continue;
        }
        if (FWake.WaitUntil(FLock, FDeadline) == std::cv_status::timeout && FArmed && !FFired &&
            std::chrono::steady_clock::now() >= FDeadline) {
            FFired = true;
            FInterrupt();
        }
    }
}
