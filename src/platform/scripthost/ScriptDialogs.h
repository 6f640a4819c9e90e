#pragma once

#include "platform/scripthost/ScriptControl.h"

#include <memory>

// The desktop's message box and input box for scripts (Qt Widgets); needs an application object
// with a GUI.
std::shared_ptr<IScriptDialogs> MakeDesktopScriptDialogs();
