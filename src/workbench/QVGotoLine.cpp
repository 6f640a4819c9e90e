#include "workbench/QVGotoLine.h"

#include <QPlainTextEdit>
#include <QTextBlock>

int CaretLineNumber(const QPlainTextEdit* Editor) {
    const QTextCursor cursor = Editor->textCursor();
    return Editor->document()->findBlock(cursor.selectionStart()).blockNumber() + 1;
}

QString GotoLinePrompt(const QPlainTextEdit* Editor) {
    return QStringLiteral("(1 - %1)").arg(Editor->document()->blockCount());
}

int GotoLineAnswer(const QString& Answer, int Current) {
    bool ok = false;
    const int number = Answer.trimmed().toInt(&ok);
    return ok ? number : Current;
}

void GotoLine(QPlainTextEdit* Editor, int Number) {
    if (Number < 1 || Number > Editor->document()->blockCount()) {
        return;
    }
    QTextCursor cursor(Editor->document()->findBlockByNumber(Number - 1));
    Editor->setTextCursor(cursor);
    Editor->ensureCursorVisible();
}
