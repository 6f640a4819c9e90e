#pragma once

#include <QString>

class TScriptEditor;

// Line comments of the two script languages. Language "VBS" is VBScript (a comment starts with
// "'" or "rem " in any case); any other value is JScript (a comment starts with "//"). Leading
// characters up to code 32 (blanks, tabs, control characters) come before the mark.

bool IsCommentedLine(const QString& Line, const QString& Language);

// Comments a line that is not commented by putting the mark in front of it; uncomments a
// commented line by removing the mark IsCommentedLine found, leaving the characters before and
// after it as they are.
QString ToggleLineComment(const QString& Line, const QString& Language);

// Toggles each line from the one that holds the selection's start to the one that holds the
// character just after the selection (so a selection ending right after a line break includes
// the next line), each line on its own, as one undo step.
void ToggleCommentSelection(TScriptEditor& Editor, const QString& Language);
