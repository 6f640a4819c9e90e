#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"
#include "vbscript/VBErrors.h"

#include <QString>
#include <span>

// Late-bound calls on automation objects as the engine makes them: failures become EVBError
// with the VBScript number and text of the failure.

namespace VB {

// The error a failed Invoke stands for.
EVBError ErrorOfResult(HRESULT Hr, const TExcepInfo& Info);
// The error an automation exception stands for.
EVBError ErrorOfOleError(const EOleError& Error);

// Member DispId of Object invoked with Flags; the result (Empty when it has none).
Variant InvokeId(IDispatch* Object, DISPID DispId, uint16_t Flags, std::span<Variant> Args);
// InvokeId for a caller that holds a reference to Object (not null) for the whole call.
Variant InvokeHeld(IDispatch* Object, DISPID DispId, uint16_t Flags, std::span<Variant> Args);
// The dispatch id of member Name of Object; error 438 when Object has no such member.
DISPID IdOfName(IDispatch* Object, const QString& Name);
// Member Name of Object invoked with Flags; error 438 when Object has no such member.
Variant InvokeName(IDispatch* Object, const QString& Name, uint16_t Flags, std::span<Variant> Args);
// The value of an object's default member (error 91 for Nothing, 438 without one); any other
// value as it is.
Variant ValueOf(const Variant& Value);

} // namespace VB
