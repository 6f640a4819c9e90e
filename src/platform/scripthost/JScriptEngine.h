#pragma once

#include "platform/scripthost/ScriptEngine.h"

#include <memory>

// The JScript engine: ECMAScript on the Qt JavaScript engine, with what JScript scripts expect
// besides the language (ActiveXObject, Enumerator, VBArray, ScriptEngine, the number and
// description of errors).
//
// Automation objects appear in scripts as objects built from their type information: methods
// (and properties with arguments) as functions, properties without arguments as properties;
// member names ignore letter case, as automation does. Arrays of variants appear as the opaque
// values that VBArray reads; script arrays passed to automation become arrays of variants, and
// other script objects become automation objects that live as long as the engine.
std::unique_ptr<IScriptEngine> CreateJScriptEngine(IScriptSite& Site);

// Adds the JScript engine to the catalogue under "JScript".
void RegisterJScriptEngine();
