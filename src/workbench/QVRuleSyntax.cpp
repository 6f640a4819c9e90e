#include "workbench/QVRuleSyntax.h"

#include "vbscript/VBErrors.h"
#include "vbscript/VBParser.h"

#include <QJSEngine>
#include <QJSValue>

namespace {

std::optional<TRuleSyntaxError> CheckVBScript(const QString& Code) {
    try {
        VB::ParseModule(Code);
    } catch (const VB::EVBError& e) {
        return TRuleSyntaxError{e.Description, e.Line};
    }
    return std::nullopt;
}

// Whether the code compiles is the engine's Function constructor's answer: it compiles the code
// as the body of a function it does not call. Where the error stands is asked of a program made
// of the code and a closing that cannot compile, so that program never runs either: the first
// error named is the code's own unless it is the closing's.
std::optional<TRuleSyntaxError> CheckJScript(const QString& Code) {
    QJSEngine engine;
    const QJSValue compiled =
        engine.globalObject().property(QStringLiteral("Function")).callAsConstructor({Code});
    if (!compiled.isError()) {
        return std::nullopt;
    }
    const int codeLines = int(Code.count(QLatin1Char('\n'))) + 1;
    const QJSValue located =
        engine.evaluate(QStringLiteral("(function () {") + Code + QStringLiteral("\n}) @"));
    const int line = located.property(QStringLiteral("lineNumber")).toInt();
    if (located.isError() && line >= 1 && line <= codeLines) {
        return TRuleSyntaxError{located.property(QStringLiteral("message")).toString(), line};
    }
    return TRuleSyntaxError{compiled.property(QStringLiteral("message")).toString(), 0};
}

} // namespace

std::optional<TRuleSyntaxError> CheckRuleSyntax(TScriptLanguage Language, const QString& Code) {
    return Language == TScriptLanguage::JScript ? CheckJScript(Code) : CheckVBScript(Code);
}
