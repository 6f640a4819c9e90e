#pragma once

#include "workbench/QVScriptLexers.h"

#include <QString>
#include <optional>

// A rule's text checked for compilation errors without running any of it.

struct TRuleSyntaxError {
    // The engine's message and the 1-based line it names (0 when it names none).
    QString Message;
    int Line = 0;
};

// The first compilation error of Code in Language, or no value when it compiles. Nothing of the
// code runs: neither its top-level statements nor its functions.
std::optional<TRuleSyntaxError> CheckRuleSyntax(TScriptLanguage Language, const QString& Code);
