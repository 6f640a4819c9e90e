#pragma once

#include <QString>

class TScriptEditor;

// Go to line: line numbers as the user sees them, from 1 to the editor's line count.

// The number of the line that holds the caret (the start of the selection, if any).
int CaretLineNumber(const TScriptEditor& Editor);

// The prompt of the input dialog: "(1 - n)" with n the editor's line count.
QString GotoLinePrompt(const TScriptEditor& Editor);

// The line the user's answer names: the answer as a whole number, or Current when it is not one.
int GotoLineAnswer(const QString& Answer, int Current);

// Puts the caret, with no selection, at the start of line Number and scrolls it into view. A
// number outside 1 to the line count leaves the caret where it is.
void GotoLine(TScriptEditor& Editor, int Number);
