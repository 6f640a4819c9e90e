#pragma once

#include "platform/Mutex.h"
#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_set>

class QObject;
class TApartmentProxy;
class Variant;

// The GUI apartment: the thread of the application object, on which every object made through
// a class factory lives. Another thread reaches such an object only through a proxy; each call
// through the proxy is queued to the GUI thread, carried out there, one at a time, while the
// caller waits for its result.
//
// The GUI thread carries out queued calls from its event loop, and also while it waits for a
// worker with WaitServingCalls, so that a worker calling in and the GUI thread waiting for that
// worker never wait for each other. While a script runs (TScriptRunScope), queued calls wait
// until it returns.
class TApartment : public std::enable_shared_from_this<TApartment> {
public:
    ~TApartment();
    TApartment(const TApartment&) = delete;
    TApartment& operator=(const TApartment&) = delete;

    // The GUI apartment, or null while none exists.
    static std::shared_ptr<TApartment> Gui();

    bool IsCurrentThread() const { return std::this_thread::get_id() == FThreadId; }

    // Carries out Work on the apartment's thread: at once when called there; from another
    // thread it is queued and the caller waits until it has run. Returns S_OK once Work has run,
    // or RPC_E_DISCONNECTED when the apartment closed before it could run. An exception that
    // Work raises is raised again in the caller.
    HRESULT Call(const std::function<void()>& Work);

    // Apartment thread only: a reference to Object for use on other threads; calls through it
    // are carried out on this thread. Raises EOleSysError(RPC_E_WRONG_THREAD) on another thread.
    TComPtr<IDispatch> MarshalInterface(IDispatch* Object);

    // Waits until Done() is true or TimeOut milliseconds have passed (a negative TimeOut waits
    // without limit). On the apartment thread it carries out queued calls meanwhile, so a worker
    // calling in never waits for a GUI thread that waits for that worker; on another thread it
    // only waits. Done is checked at the start, after calls carried out, after each WakeWaiters
    // and at the end; a null Done waits the whole time. Returns the last result of Done (false
    // when null).
    bool WaitServingCalls(const std::function<bool()>& Done, int32_t TimeOut);
    // Any thread: makes a WaitServingCalls in progress check its Done again.
    void WakeWaiters();

    // Apartment thread only: carries out the queued calls now, unless a call or a script is
    // already running here. The event loop does this for every queued call.
    void ServePendingCalls();

private:
    friend class TGuiApartment;
    friend class TScriptRunScope;
    friend class TApartmentProxy;

    struct TCall;
    // The apartment's side of a proxy: the reference to the object, apartment thread only.
    // Shared by the proxy and the apartment, so that either may go first.
    struct TStub {
        IDispatch* Object;
    };

    TApartment();
    // Ends the apartment: queued calls fail with RPC_E_DISCONNECTED, proxies lose their objects
    // (the references they held are released here) and later calls fail at once.
    void Close();
    // Asks the event loop to carry out queued calls, unless a request is on its way already;
    // false when the request could not be posted.
    bool PostServe() REQUIRES(FLock);
    bool CanServe() const { return !FServing && FScriptRuns == 0; }
    // Apartment thread: gives other threads proxies for the objects in Value.
    void MarshalOut(Variant& Value);
    // Apartment thread: drops the stub's object, if it still has it.
    void Disconnect(std::shared_ptr<TStub> Stub);

    const std::thread::id FThreadId;

    TMutex FLock;
    // Signalled when a call is queued and by WakeWaiters.
    TConditionVariable FWake;
    bool FOpen GUARDED_BY(FLock) = true;
    // Receives the requests to serve queued calls; lives on the apartment thread.
    QObject* FReceiver GUARDED_BY(FLock) = nullptr;
    std::deque<TCall*> FPending GUARDED_BY(FLock);
    uint64_t FWakeCount GUARDED_BY(FLock) = 0;
    // A request to serve queued calls is posted and has not run yet.
    bool FServePosted GUARDED_BY(FLock) = false;

    // Apartment thread only.
    bool FServing = false;
    int FScriptRuns = 0;
    std::unordered_set<std::shared_ptr<TStub>> FStubs;
};

// Makes the calling thread, which must be the application object's thread, the GUI apartment
// for the object's life. Destroy it before the application object.
class TGuiApartment {
public:
    // Raises std::logic_error without an application object, on another thread than the
    // application's, or while another GUI apartment exists.
    TGuiApartment();
    ~TGuiApartment();
    TGuiApartment(const TGuiApartment&) = delete;
    TGuiApartment& operator=(const TGuiApartment&) = delete;

    TApartment& Apartment() { return *FApartment; }

private:
    std::shared_ptr<TApartment> FApartment;
};

// While one lives on the GUI thread, a script is running there: queued calls wait until the
// last one is destroyed. Made on any other thread, or without a GUI apartment, it does nothing.
class TScriptRunScope {
public:
    TScriptRunScope();
    ~TScriptRunScope();
    TScriptRunScope(const TScriptRunScope&) = delete;
    TScriptRunScope& operator=(const TScriptRunScope&) = delete;

private:
    std::shared_ptr<TApartment> FApartment;
};
