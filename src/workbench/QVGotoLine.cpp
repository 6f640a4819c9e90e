#include "workbench/QVGotoLine.h"

#include "workbench/QVScriptEditor.h"

int CaretLineNumber(const TScriptEditor& Editor) {
    return Editor.LineOfPosition(Editor.SelectionStartPosition()) + 1;
}

QString GotoLinePrompt(const TScriptEditor& Editor) {
    return QStringLiteral("(1 - %1)").arg(Editor.lines());
}

int GotoLineAnswer(const QString& Answer, int Current) {
    bool ok = false;
    const int number = Answer.trimmed().toInt(&ok);
    return ok ? number : Current;
}

void GotoLine(TScriptEditor& Editor, int Number) {
    if (Number < 1 || Number > Editor.lines()) {
        return;
    }
    Editor.setCursorPosition(Number - 1, 0);
    Editor.ensureLineVisible(Number - 1);
}
