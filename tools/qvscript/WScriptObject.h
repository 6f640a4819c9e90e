#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

// The WScript object of scripts run by qvscript: Echo (to Out), Quit(code), Arguments (Item,
// Count, length, For Each), ScriptName, ScriptFullName, Sleep(milliseconds). Quit calls OnQuit
// with the code, which is to stop the script; from then on Echo writes nothing.
TComPtr<IDispatch> CreateWScriptObject(const QString& ScriptPath, const QStringList& Arguments,
                                       std::FILE* Out, std::function<void(int32_t)> OnQuit);
