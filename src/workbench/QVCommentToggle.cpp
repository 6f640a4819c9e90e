#include "workbench/QVCommentToggle.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace {

bool IsVBScript(const QString& Language) {
    return Language == QStringLiteral("VBS");
}

// The index of the first character above code 32.
qsizetype MarkStart(const QString& Line) {
    qsizetype i = 0;
    while (i < Line.size() && Line[i].unicode() <= 32) {
        ++i;
    }
    return i;
}

// The length of the comment mark at the start of the line's text, 0 when there is none.
qsizetype MarkLength(const QString& Line, const QString& Language) {
    const QStringView rest = QStringView(Line).mid(MarkStart(Line));
    if (!IsVBScript(Language)) {
        return rest.startsWith(u"//") ? 2 : 0;
    }
    if (rest.startsWith(u'\'')) {
        return 1;
    }
    return rest.startsWith(u"rem ", Qt::CaseInsensitive) ? 4 : 0;
}

} // namespace

bool IsCommentedLine(const QString& Line, const QString& Language) {
    return MarkLength(Line, Language) > 0;
}

QString ToggleLineComment(const QString& Line, const QString& Language) {
    const qsizetype length = MarkLength(Line, Language);
    if (length == 0) {
        return (IsVBScript(Language) ? QStringLiteral("'") : QStringLiteral("//")) + Line;
    }
    QString result = Line;
    result.remove(MarkStart(Line), length);
    return result;
}

void ToggleCommentSelection(QPlainTextEdit* Editor, const QString& Language) {
    const QTextCursor selection = Editor->textCursor();
    QTextDocument* document = Editor->document();
    const int first = document->findBlock(selection.selectionStart()).blockNumber();
    const QTextBlock lastBlock = document->findBlock(selection.selectionEnd());
    // Past the end of the text there is no line to toggle.
    const int last = lastBlock.isValid() ? lastBlock.blockNumber() : document->blockCount() - 1;
    if (last < first) {
        return;
    }
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (int number = first; number <= last; ++number) {
        const QTextBlock block = document->findBlockByNumber(number);
        edit.setPosition(block.position());
        edit.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        edit.insertText(ToggleLineComment(block.text(), Language));
    }
    edit.endEditBlock();
}
