#pragma once

#include <QString>

// The parts of the JScript set-up code that are compiled when a script first reaches one of
// their names (TJsGlue::LoadModule). Each is the text of a function of (bridge, global object,
// core helpers) that puts JScript's own behaviour in place of the engine's.

// Error numbers and texts of the engine's errors, the Error constructors with a number, and
// the checks of Number, Boolean and the URI functions that raise JScript's errors.
QString JScriptErrorsShimCode();

// The String HTML methods, the RegExp constructor's record of the last match, and exec, test
// and split with JScript's rules.
QString JScriptStringsShimCode();

// Date: parsing the texts JScript reads and writes, its toString forms and getYear.
QString JScriptDatesShimCode();

// The arguments of a running function (f.arguments) and of its caller (arguments.caller), for
// code whose functions the source rewriting makes report their calls.
QString JScriptCallsShimCode();

// The record of the global object and of every built-in object reachable from it, taken once
// the set-up code has run, and putting it back so that the next code finds the engine as it
// was (core.takeSnapshot, core.restoreSnapshot); and the declaration of the global names that
// code is about to declare as deletable properties (core.declare, core.undeclare).
QString JScriptSnapshotCode();
