#pragma once

#include "platform/scripthost/ScriptEngine.h"

#include <memory>

// The VBScript engine behind the script host's engine interface.

// A new VBScript engine using Site's services.
std::unique_ptr<IScriptEngine> CreateVBScriptEngine(IScriptSite& Site);

// Adds the engine to the script host's catalogue under "VBScript".
void RegisterVBScriptEngine();
