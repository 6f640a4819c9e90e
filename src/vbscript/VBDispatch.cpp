#include "vbscript/VBDispatch.h"

#include "vbscript/VBNativeObject.h"

namespace VB {

EVBError ErrorOfResult(HRESULT Hr, const TExcepInfo& Info) {
    switch (Hr) {
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND:
        return EVBError(ErrNoMember);
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_PARAMNOTFOUND:
        return EVBError(ErrWrongArgs);
    case DISP_E_TYPEMISMATCH:
        return EVBError(ErrTypeMismatch);
    case DISP_E_OVERFLOW:
        return EVBError(ErrOverflow);
    case DISP_E_BADINDEX:
        return EVBError(ErrSubscript);
    case E_OUTOFMEMORY:
        return EVBError(ErrOutOfMemory);
    case DISP_E_EXCEPTION: {
        const int32_t number = Info.SCode == S_OK ? E_FAIL : Info.SCode;
        const int32_t vbNumber = HResultToError(number);
        QString description = Info.Description;
        if (description.isEmpty()) {
            description = vbNumber != number ? ErrorText(vbNumber) : HResultText(number);
        }
        return EVBError(vbNumber, description,
                        Info.Source.isEmpty() ? RuntimeSource() : Info.Source);
    }
    default:
        return EVBError(HResultToError(Hr), HResultText(Hr));
    }
}

EVBError ErrorOfOleError(const EOleError& Error) {
    TExcepInfo info;
    if (const auto* exception = dynamic_cast<const EOleException*>(&Error)) {
        info.SCode = exception->ErrorCode();
        info.Source = exception->Source();
        info.Description = exception->Description();
        return ErrorOfResult(DISP_E_EXCEPTION, info);
    }
    return ErrorOfResult(Error.ErrorCode(), info);
}

Variant InvokeId(IDispatch* Object, DISPID DispId, uint16_t Flags, std::span<Variant> Args) {
    if (!Object) {
        throw EVBError(ErrObjectVarNotSet);
    }
    TComPtr<IDispatch> hold(Object); // the call may drop the caller's last reference
    return InvokeHeld(Object, DispId, Flags, Args);
}

Variant InvokeHeld(IDispatch* Object, DISPID DispId, uint16_t Flags, std::span<Variant> Args) {
    if (TNativeObject* native = TNativeObject::From(Object)) {
        // The engine's own objects raise their errors directly, so that an error inside a
        // method of a script class keeps the line where it happened.
        return native->CallMember(DispId, Flags, Args);
    }
    Variant result;
    TExcepInfo info;
    uint32_t argErr = 0;
    const HRESULT hr = Object->Invoke(DispId, Flags, Args, &result, &info, &argErr);
    if (FAILED(hr)) {
        throw ErrorOfResult(hr, info);
    }
    return result;
}

DISPID IdOfName(IDispatch* Object, const QString& Name) {
    if (!Object) {
        throw EVBError(ErrObjectVarNotSet);
    }
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(Object->GetIDsOfNames(Name, id))) {
        throw EVBError(ErrNoMember,
                       ErrorText(ErrNoMember) + QStringLiteral(": '") + Name + QLatin1Char('\''));
    }
    return id;
}

Variant InvokeName(IDispatch* Object, const QString& Name, uint16_t Flags,
                   std::span<Variant> Args) {
    return InvokeId(Object, IdOfName(Object, Name), Flags, Args);
}

Variant ValueOf(const Variant& Value) {
    if (Value.VType() != VT_DISPATCH) {
        return Value;
    }
    IDispatch* object = Value.VDispatch();
    if (!object) {
        throw EVBError(ErrObjectVarNotSet);
    }
    Variant result = InvokeId(object, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {});
    if (result.VType() == VT_DISPATCH) {
        // A default member that returns an object: its own default value, a few levels deep.
        for (int depth = 0; depth < 8 && result.VType() == VT_DISPATCH; ++depth) {
            IDispatch* inner = result.VDispatch();
            if (!inner) {
                throw EVBError(ErrObjectVarNotSet);
            }
            result = InvokeId(inner, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {});
        }
        if (result.VType() == VT_DISPATCH) {
            throw EVBError(ErrTypeMismatch);
        }
    }
    return result;
}

} // namespace VB
