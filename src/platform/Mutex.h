#pragma once

#include "platform/ThreadAnnotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class TConditionVariable;

// A lock that Clang's thread-safety analysis knows as a capability: state declared
// GUARDED_BY(it) may only be touched while it is held, and functions marked REQUIRES(it) only
// called then. TStdMutex is the lock underneath: std::mutex (TMutex), or std::recursive_mutex
// (TRecursiveMutex), which the thread holding it may take again, each hold released once.
template <class TStdMutex>
class CAPABILITY("mutex") TBasicMutex {
public:
    TBasicMutex() = default;
    TBasicMutex(const TBasicMutex&) = delete;
    TBasicMutex& operator=(const TBasicMutex&) = delete;

    void Lock() ACQUIRE() { FMutex.lock(); }
    void Unlock() RELEASE() { FMutex.unlock(); }
    // Takes the lock only when that needs no wait; whether it did.
    bool TryLock() TRY_ACQUIRE(true) { return FMutex.try_lock(); }

private:
    friend class TConditionVariable;
    TStdMutex FMutex;
};

using TMutex = TBasicMutex<std::mutex>;
using TRecursiveMutex = TBasicMutex<std::recursive_mutex>;

// Holds a TMutex or TRecursiveMutex from its construction to the end of its scope.
template <class TMutexType>
class SCOPED_CAPABILITY TMutexLock {
public:
    explicit TMutexLock(TMutexType& Mutex) ACQUIRE(Mutex)
        : FMutex(Mutex) {
        FMutex.Lock();
    }
    ~TMutexLock() RELEASE() { FMutex.Unlock(); }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

private:
    TMutexType& FMutex;
};

// A condition variable whose waits take the TMutex that the caller holds: a wait releases it,
// sleeps until a notification (or a spurious wake-up) and takes it again before it returns, so
// the caller tests its condition in a loop, under the lock, where the analysis sees it.
class TConditionVariable {
public:
    TConditionVariable() = default;
    TConditionVariable(const TConditionVariable&) = delete;
    TConditionVariable& operator=(const TConditionVariable&) = delete;

    void NotifyOne() noexcept { FCondition.notify_one(); }
    void NotifyAll() noexcept { FCondition.notify_all(); }

    void Wait(TMutex& Mutex) REQUIRES(Mutex) {
        std::unique_lock<std::mutex> lock(Mutex.FMutex, std::adopt_lock);
        FCondition.wait(lock);
        lock.release();
    }
    // Waits at most until Deadline; std::cv_status::timeout when the clock has reached it on
    // waking. Deadline is read again after the wait, with Mutex held.
    template <class TClock, class TDuration>
    std::cv_status WaitUntil(TMutex& Mutex,
                             const std::chrono::time_point<TClock, TDuration>& Deadline)
        REQUIRES(Mutex) {
        std::unique_lock<std::mutex> lock(Mutex.FMutex, std::adopt_lock);
        const std::cv_status status = FCondition.wait_until(lock, Deadline);
        lock.release();
        return status;
    }

private:
    std::condition_variable FCondition;
};
