#pragma once

#include <QStringList>

// The starter template of the script editor: a VBScript and a JScript skeleton of the function
// ScreenPop, with Swedish comments in every user language. 17 lines.
const QStringList& ScriptTemplateLines();
