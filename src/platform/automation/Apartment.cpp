#include "platform/automation/Apartment.h"

#include "platform/automation/DispatchImpl.h"
#include "platform/automation/TypeInfo.h"
#include "platform/automation/Variant.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>

// One queued call. It lives on the caller's stack: the caller waits until State leaves Queued,
// and the apartment does not touch it after that.
struct TApartment::TCall {
    enum TState { Queued, Done, Disconnected };

    explicit TCall(const std::function<void()>& Work)
        : Work(Work) {}

    void Finish(TState Outcome, std::exception_ptr Failure) {
        TMutexLock lock(Lock);
        State = Outcome;
        Error = std::move(Failure);
        Settled.store(true, std::memory_order_release);
        // Signalled under the lock: once the caller sees the state it may destroy the call.
        Finished.NotifyOne();
    }

    // The caller's wait. A call usually comes back within microseconds, sooner than a sleeping
    // thread wakes up, so the caller watches for it a little while before it sleeps.
    void Await() {
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        for (int i = 1; !Settled.load(std::memory_order_acquire); ++i) {
            if (i % 64 == 0 && std::chrono::steady_clock::now() > spinUntil) {
                break;
            }
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        TMutexLock lock(Lock);
        while (State == Queued) {
            Finished.Wait(Lock);
        }
    }

    const std::function<void()>& Work;
    TMutex Lock;
    TConditionVariable Finished;
    std::atomic<bool> Settled{false};
    TState State GUARDED_BY(Lock) = Queued;
    std::exception_ptr Error GUARDED_BY(Lock);
};

// Another thread's reference to an object of the apartment. Its count is its own; the object's
// reference, held by its stub, is taken and dropped on the apartment thread, and every call is
// carried out there.
class TApartmentProxy final : public TDispatchImpl<> {
public:
    TApartmentProxy(std::shared_ptr<TApartment> Apartment, std::shared_ptr<TApartment::TStub> Stub)
        : TDispatchImpl(Stub->Object->GetTypeInfo())
        , FApartment(std::move(Apartment))
        , FStub(std::move(Stub)) {}

    // An object without type information is asked for the names on its own thread.
    HRESULT GetIDsOfNames(const QString& Name, DISPID& DispId) override {
        if (TypeInfo()) {
            return TDispatchImpl::GetIDsOfNames(Name, DispId);
        }
        HRESULT hr = RPC_E_DISCONNECTED;
        const HRESULT reached = FApartment->Call([&] {
            if (FStub->Object) {
                hr = FStub->Object->GetIDsOfNames(Name, DispId);
            }
        });
        return FAILED(reached) ? reached : hr;
    }

    HRESULT Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                   TExcepInfo* ExcepInfo, uint32_t* ArgErr) override {
        if (FApartment->IsCurrentThread()) {
            return FStub->Object
                       ? FStub->Object->Invoke(DispId, Flags, Args, Result, ExcepInfo, ArgErr)
                       : RPC_E_DISCONNECTED;
        }
        HRESULT hr = RPC_E_DISCONNECTED;
        const HRESULT reached = FApartment->Call([&] {
            if (!FStub->Object) {
                return;
            }
            hr = FStub->Object->Invoke(DispId, Flags, Args, Result, ExcepInfo, ArgErr);
            if (SUCCEEDED(hr)) {
                // Objects handed back reach the caller as proxies too.
                try {
                    if (Result) {
                        FApartment->MarshalOut(*Result);
                    }
                    for (Variant& arg : Args) {
                        FApartment->MarshalOut(arg);
                    }
                } catch (const std::bad_alloc&) {
                    hr = E_OUTOFMEMORY;
                }
            }
        });
        return FAILED(reached) ? reached : hr;
    }

private:
    ~TApartmentProxy() override = default;

    void FinalRelease() override {
        // A closed apartment has dropped the object already.
        FApartment->Call([this] { FApartment->Disconnect(FStub); });
        delete this;
    }

    const std::shared_ptr<TApartment> FApartment;
    const std::shared_ptr<TApartment::TStub> FStub;
};

namespace {

struct TGuiSlot {
    TMutex Lock;
    std::shared_ptr<TApartment> Apartment GUARDED_BY(Lock);
};

TGuiSlot& GuiSlot() {
    static TGuiSlot slot;
    return slot;
}

} // namespace

TApartment::TApartment()
    : FThreadId(std::this_thread::get_id())
    , FReceiver(new QObject) {}

TApartment::~TApartment() = default;

std::shared_ptr<TApartment> TApartment::Gui() {
    TGuiSlot& slot = GuiSlot();
    TMutexLock lock(slot.Lock);
    return slot.Apartment;
}

bool TApartment::PostServe() {
    if (FServePosted) {
        return true;
    }
    // The request carries no data of its own: it finds its apartment through the guarded slot
    // (the receiver, and with it every request still posted, goes before the apartment ends).
    FServePosted = QMetaObject::invokeMethod(
        FReceiver,
        [] {
            if (std::shared_ptr<TApartment> self = Gui()) {
                {
                    // Calls queued from now on need a request of their own.
                    TMutexLock lock(self->FLock);
                    self->FServePosted = false;
                }
                self->ServePendingCalls();
            }
        },
        Qt::QueuedConnection);
    return FServePosted;
}

HRESULT TApartment::Call(const std::function<void()>& Work) {
    if (IsCurrentThread()) {
        Work();
        return S_OK;
    }
    TCall call(Work);
    {
        TMutexLock lock(FLock);
        if (!FOpen) {
            return RPC_E_DISCONNECTED;
        }
        FPending.push_back(&call);
        // One request serves every call queued before it runs.
        if (!PostServe()) {
            FPending.pop_back();
            return RPC_E_DISCONNECTED;
        }
    }
    FWake.NotifyAll();

    call.Await();
    TMutexLock lock(call.Lock);
    if (call.State == TCall::Disconnected) {
        return RPC_E_DISCONNECTED;
    }
    if (call.Error) {
        std::rethrow_exception(call.Error);
    }
    return S_OK;
}

void TApartment::ServePendingCalls() {
    if (!IsCurrentThread() || !CanServe()) {
        return;
    }
    FServing = true;
    for (;;) {
        TCall* call;
        {
            TMutexLock lock(FLock);
            if (FPending.empty()) {
                break;
            }
            call = FPending.front();
            FPending.pop_front();
        }
        std::exception_ptr error;
        try {
            call->Work();
        } catch (...) {
            error = std::current_exception();
        }
        call->Finish(TCall::Done, std::move(error));
    }
    FServing = false;
}

bool TApartment::WaitServingCalls(const std::function<bool()>& Done, int32_t TimeOut) {
    const bool serving = IsCurrentThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
    for (;;) {
        if (serving) {
            ServePendingCalls();
        }
        uint64_t seen;
        {
            TMutexLock lock(FLock);
            seen = FWakeCount;
        }
        if (Done && Done()) {
            return true;
        }
        bool timedOut = false;
        {
            TMutexLock lock(FLock);
            auto ready = [&]() REQUIRES(FLock) {
                return FWakeCount != seen || (serving && !FPending.empty() && CanServe());
            };
            while (!ready()) {
                if (TimeOut < 0) {
                    FWake.Wait(FLock);
                } else if (FWake.WaitUntil(FLock, deadline) == std::cv_status::timeout) {
                    timedOut = !ready();
                    break;
                }
            }
        }
        if (timedOut) {
            return Done && Done();
        }
    }
}

void TApartment::WakeWaiters() {
    {
        TMutexLock lock(FLock);
        ++FWakeCount;
    }
    FWake.NotifyAll();
}

TComPtr<IDispatch> TApartment::MarshalInterface(IDispatch* Object) {
    if (!IsCurrentThread()) {
        throw EOleSysError(RPC_E_WRONG_THREAD);
    }
    if (!Object || dynamic_cast<TApartmentProxy*>(Object)) {
        return Object;
    }
    {
        TMutexLock lock(FLock);
        if (!FOpen) {
            throw EOleSysError(RPC_E_DISCONNECTED);
        }
    }
    auto stub = std::make_shared<TStub>(TStub{Object});
    TComPtr<IDispatch> proxy(new TApartmentProxy(shared_from_this(), stub));
    Object->AddRef();
    FStubs.insert(std::move(stub));
    return proxy;
}

void TApartment::MarshalOut(Variant& Value) {
    if (Value.VType() == VT_DISPATCH) {
        IDispatch* object = Value.VDispatch();
        if (object && !dynamic_cast<TApartmentProxy*>(object)) {
            Value = Variant(MarshalInterface(object));
        }
    } else if (Value.IsArray()) {
        for (Variant& element : Value.VArray().Elements()) {
            MarshalOut(element);
        }
    }
}

void TApartment::Disconnect(std::shared_ptr<TStub> Stub) {
    FStubs.erase(Stub);
    if (IDispatch* object = std::exchange(Stub->Object, nullptr)) {
        object->Release();
    }
}

void TApartment::Close() {
    std::deque<TCall*> pending;
    QObject* receiver;
    {
        TMutexLock lock(FLock);
        FOpen = false;
        pending.swap(FPending);
        receiver = std::exchange(FReceiver, nullptr);
    }
    // Drops the requests still posted to it.
    delete receiver;
    for (TCall* call : pending) {
        call->Finish(TCall::Disconnected, nullptr);
    }
    // Releasing an object may release others, and their proxies; take one at a time.
    while (!FStubs.empty()) {
        Disconnect(*FStubs.begin());
    }
    FWake.NotifyAll();
}

TGuiApartment::TGuiApartment() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) {
        throw std::logic_error("The GUI apartment belongs to the application object's thread");
    }
    TGuiSlot& slot = GuiSlot();
    TMutexLock lock(slot.Lock);
    if (slot.Apartment) {
        throw std::logic_error("A GUI apartment exists already");
    }
    FApartment = std::shared_ptr<TApartment>(new TApartment);
    slot.Apartment = FApartment;
}

TGuiApartment::~TGuiApartment() {
    {
        TGuiSlot& slot = GuiSlot();
        TMutexLock lock(slot.Lock);
        slot.Apartment.reset();
    }
    FApartment->Close();
}

TScriptRunScope::TScriptRunScope()
    : FApartment(TApartment::Gui()) {
    if (FApartment && FApartment->IsCurrentThread()) {
        ++FApartment->FScriptRuns;
    } else {
        FApartment.reset();
    }
}

TScriptRunScope::~TScriptRunScope() {
    if (FApartment && --FApartment->FScriptRuns == 0) {
        TMutexLock lock(FApartment->FLock);
        if (FApartment->FOpen && !FApartment->FPending.empty()) {
            FApartment->PostServe();
        }
    }
}
