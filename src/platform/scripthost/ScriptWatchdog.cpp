#include "platform/scripthost/ScriptWatchdog.h"

TScriptWatchdog::TScriptWatchdog()
    : FThread([this] { Watch(); }) {}

TScriptWatchdog::~TScriptWatchdog() {
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TScriptWatchdog::Arm(int32_t Milliseconds, std::function<void()> Interrupt) {
    {
        std::lock_guard lock(FLock);
        FArmed = true;
        FFired = false;
        FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
        FInterrupt = std::move(Interrupt);
    }
    FWake.notify_all();
}

bool TScriptWatchdog::Disarm() {
    std::lock_guard lock(FLock);
    FArmed = false;
    FInterrupt = nullptr;
    return FFired;
}

void TScriptWatchdog::Watch() {
    std::unique_lock lock(FLock);
    while (!FStop) {
        if (!FArmed || FFired) {
            FWake.wait(lock);
            continue;
        }
        if (FWake.wait_until(lock, FDeadline) == std::cv_status::timeout && FArmed && !FFired &&
            std::chrono::steady_clock::now() >= FDeadline) {
            FFired = true;
            FInterrupt();
        }
    }
}
