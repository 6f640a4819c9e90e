#pragma once

#include <QFont>
#include <QString>
#include <memory>

class QsciLexer;

// The two languages of rule scripts, as the script editor colours and checks them.
enum class TScriptLanguage { VBScript, JScript };

// The language a rule file runs in: JScript for the extension ".js" in any case, VBScript for
// any other extension and for none.
TScriptLanguage ScriptLanguageOfFile(const QString& Path);

// The name shown to the user: "VBScript" or "JScript".
QString ScriptLanguageName(TScriptLanguage Language);

// A colouring lexer of the script editor for Language, every style in Font.
std::unique_ptr<QsciLexer> MakeScriptLexer(TScriptLanguage Language, const QFont& Font);
