#pragma once

#include "platform/automation/Dispatch.h"

// The RegExp class of VBScript (Pattern, IgnoreCase, Global, Multiline, Test, Execute,
// Replace) and its Matches, Match and SubMatches objects, on QRegularExpression.

namespace VB {

// A new RegExp object, not yet referenced.
IDispatch* NewRegExp();

} // namespace VB
