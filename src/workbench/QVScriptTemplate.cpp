/*
 * Provides the starting text of a new rule file as a list of lines. It holds a VBScript function
 * skeleton, two blank lines, and then a JScript skeleton, each with comment lines inside the body.
 * The list is built once, on the first call, and every caller gets a reference to that same list.
 */
#include "workbench/QVScriptTemplate.h"

const QStringList& ScriptTemplateLines() {
    static const QStringList lines = {
        QStringLiteral("'VBScript mall"),
        QStringLiteral("function ScreenPop()"),
        QStringLiteral("  'tbd ... fyll på med VBScriptkod"),
        QString(),
        QStringLiteral("  'Params - objekt för kontaktdata"),
        QStringLiteral("  'SessionParams - objekt för globala variabler"),
        QStringLiteral("end function"),
        QString(),
        QString(),
        QStringLiteral("//JScript mall"),
        QStringLiteral("function ScreenPop()"),
        QStringLiteral("{"),
        QStringLiteral("  //tbd ... fyll på med JScriptkod"),
        QString(),
        QStringLiteral("  //Params - objekt för kontaktdata"),
        QStringLiteral("  //SessionParams - objekt för globala variabler"),
        QStringLiteral("}"),
    };
    return lines;
}
