#pragma once

#include <QString>

// The set-up code of every JScript engine: a function of (bridge, global object) that guards the
// engine's known faults, adds the globals JScript scripts expect, and returns the core helpers
// the engine calls (wrap, addMembers, makeInterface, makeError, callFunction).
QString JScriptGlueCode();

// The rarer part, compiled when first needed (compiling is the larger part of making an
// engine): a function of (bridge, global object, core) that adds typeless objects, arrays of
// variants, VBArray, Enumerator and the ScriptEngine functions, and stores its helpers
// (typelessHandler, methodByName, makeSafeArray) in core.extras.
QString JScriptGlueExtrasCode();
