#pragma once

#include "vbscript/VBTree.h"

#include <QString>

// Compiles VBScript text into a module tree.

namespace VB {

// The module of Source. Raises EVBError with a compilation error number and the place of the
// error (1-based line and column) for a syntax error.
PModule ParseModule(const QString& Source);

// The tree of a single expression (for Eval). Raises EVBError for a syntax error.
PModule ParseExpression(const QString& Source, PExpr& Expr);

} // namespace VB
