#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"

#include <QString>
#include <QStringList>
#include <cstdio>

// The WScript object of scripts run by qvscript: Echo (to Out), Quit(code) (ends the process
// with that code), Arguments (Item, Count, length, For Each), ScriptName, ScriptFullName,
// Sleep(milliseconds).
TComPtr<IDispatch> CreateWScriptObject(const QString& ScriptPath, const QStringList& Arguments,
                                       std::FILE* Out);
