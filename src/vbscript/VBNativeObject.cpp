#include "vbscript/VBNativeObject.h"

#include "vbscript/VBDispatch.h"
#include "vbscript/VBErrors.h"

#include <new>

namespace VB {

HRESULT TNativeObject::GetIDsOfNames(const QString& Name, DISPID& DispId) {
    DispId = FindMember(Name.toLower());
    return DispId == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT TNativeObject::Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args,
                              Variant* Result, TExcepInfo* ExcepInfo, uint32_t*) {
    TComPtr<IDispatch> hold(this); // a member may drop the caller's reference to this object
    try {
        Variant value = CallMember(DispId, Flags, Args);
        if (Result) {
            *Result = std::move(value);
        }
        return S_OK;
    } catch (const EVBError& e) {
        if (e.Number == ErrNoMember) {
            return DISP_E_MEMBERNOTFOUND;
        }
        if (ExcepInfo) {
            ExcepInfo->SCode = ErrorToHResult(e.Number);
            ExcepInfo->Source = e.Source;
            ExcepInfo->Description = e.Description;
        }
        return DISP_E_EXCEPTION;
    } catch (const EOleError& e) {
        if (ExcepInfo) {
            const EVBError error = ErrorOfOleError(e);
            ExcepInfo->SCode = ErrorToHResult(error.Number);
            ExcepInfo->Source = error.Source;
            ExcepInfo->Description = error.Description;
        }
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

TNativeObject* TNativeObject::From(IDispatch* Object) {
    if (!Object) {
        return nullptr;
    }
    void* native = nullptr;
    if (FAILED(Object->QueryInterface(IID_VBNativeObject, &native)) || !native) {
        return nullptr;
    }
    auto* result = static_cast<TNativeObject*>(static_cast<IDispatch*>(native));
    result->Release();
    return result;
}

void CheckArgCount(std::span<Variant> Args, size_t Min, size_t Max) {
    if (Args.size() < Min || Args.size() > Max) {
        throw EVBError(ErrWrongArgs);
    }
}

bool IsGet(uint16_t Flags) {
    return (Flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
}

} // namespace VB
