#include "workbench/QVCommentToggle.h"

#include "workbench/QVScriptEditor.h"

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

void ToggleCommentSelection(TScriptEditor& Editor, const QString& Language) {
    const int first = Editor.LineOfPosition(Editor.SelectionStartPosition());
    // The line of the character just after the selection; past the end of the text, the last.
    const int last = Editor.LineOfPosition(Editor.SelectionEndPosition());
    if (last < first) {
        return;
    }
    Editor.beginUndoAction();
    for (int line = first; line <= last && line < Editor.lines(); ++line) {
        Editor.ReplaceLineText(line, ToggleLineComment(Editor.LineText(line), Language));
    }
    Editor.endUndoAction();
}
