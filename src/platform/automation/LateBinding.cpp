/*
 * Looks up the member's dispatch identifier by name and invokes it, turning every failure into an
 * exception; OlePut passes its value as the one argument of a property put.
 */
#include "platform/automation/LateBinding.h"

Variant DispatchInvoke(IDispatch* Object, const QString& Name, uint16_t Flags,
                       std::span<Variant> Args) {
    if (!Object) {
        throw EOleSysError(E_POINTER);
    }
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = Object->GetIDsOfNames(Name, id); FAILED(hr)) {
        // A failed name lookup is raised with the name, in parentheses, after the code's text.
        throw EOleSysError(hr, HResultText(hr) + QStringLiteral(" (") + Name + QLatin1Char(')'));
    }
    Variant result;
    TExcepInfo info;
    OleCheck(Object->Invoke(id, Flags, Args, &result, &info, nullptr), &info);
    return result;
}

void OlePut(IDispatch* Object, const QString& Name, const Variant& Value) {
    Variant arg = Value;
    DispatchInvoke(Object, Name, DISPATCH_PROPERTYPUT, std::span(&arg, 1));
}
