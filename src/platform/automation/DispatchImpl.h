#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/TypeInfo.h"

#include <atomic>

// The common part of every reference-counted automation object: the reference count, the
// interface query and, for an object with static type information, the answers read from that
// information. I is IDispatch or an interface derived from it; the object implements Invoke
// and, when it has no type information, GetIDsOfNames.
template <class I = IDispatch>
class TDispatchImpl : public I {
public:
    TDispatchImpl(const TDispatchImpl&) = delete;
    TDispatchImpl& operator=(const TDispatchImpl&) = delete;

    // Answers IUnknown, IDispatch, the interface of the type information and whatever
    // HasInterface accepts, all with the same pointer.
    HRESULT QueryInterface(const GUID& IID, void** Obj) override {
        if (IID == IID_IUnknown || IID == IID_IDispatch || (FTypeInfo && IID == FTypeInfo->IID) ||
            HasInterface(IID)) {
            *Obj = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *Obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return ++FRefCount; }
    // Calls FinalRelease when the count reaches 0.
    int32_t Release() override {
        const int32_t count = --FRefCount;
        if (count == 0) {
            FinalRelease();
        }
        return count;
    }

    const TInterfaceInfo* GetTypeInfo() override { return FTypeInfo; }
    // Looks Name up in the type information; an object without one knows no names.
    HRESULT GetIDsOfNames(const QString& Name, DISPID& DispId) override {
        DispId = FTypeInfo ? FTypeInfo->IdOfName(Name) : DISPID_UNKNOWN;
        return DispId == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }

protected:
    // TypeInfo, when not null, lives as long as the program. The count starts at 0: the first
    // reference taken owns the object.
    explicit TDispatchImpl(const TInterfaceInfo* TypeInfo = nullptr)
        : FTypeInfo(TypeInfo) {}
    virtual ~TDispatchImpl() = default;

    const TInterfaceInfo* TypeInfo() const { return FTypeInfo; }
    // A further interface the object answers besides those of its type information.
    virtual bool HasInterface(const GUID&) { return false; }
    // The last reference went: destroys the object, unless an override keeps it.
    virtual void FinalRelease() { delete this; }

    // An override of FinalRelease may revive the object by raising the count again.
    std::atomic<int32_t> FRefCount{0};

private:
    const TInterfaceInfo* const FTypeInfo;
};
