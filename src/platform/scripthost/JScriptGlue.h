#pragma once

#include <QString>

// The set-up code of every JScript engine: a function of (bridge, global object) that adds the
// globals JScript scripts expect, guards the engine's known faults, and returns the helpers the
// engine calls (wrap, addMembers, makeInterface, makeError, makeSafeArray, methodByName,
// callFunction).
QString JScriptGlueCode();
