#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <span>

// Calls on an automation object by member name, as a late-binding client makes them. A failed
// call raises: EOleException with the object's description of the error (its message), or
// EOleSysError with the failure's code ("Unknown name" for a name the object does not have).

// Invokes member Name with Flags (DISPATCH_*). Args in order; [out] arguments come back in
// their elements. Returns the member's result (Empty when it has none).
Variant DispatchInvoke(IDispatch* Object, const QString& Name, uint16_t Flags,
                       std::span<Variant> Args);

// A method call (or a property read written as a call).
inline Variant OleCall(IDispatch* Object, const QString& Name, std::span<Variant> Args = {}) {
    return DispatchInvoke(Object, Name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, Args);
}
inline Variant OleGet(IDispatch* Object, const QString& Name, std::span<Variant> Args = {}) {
    return DispatchInvoke(Object, Name, DISPATCH_PROPERTYGET, Args);
}
void OlePut(IDispatch* Object, const QString& Name, const Variant& Value);
