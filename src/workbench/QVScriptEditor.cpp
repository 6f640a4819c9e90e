/*
 * Builds the script editor on the Scintilla editing component, with a lexer per language,
 * line-number and marker margins, error marks, a tooltip when the mouse rests, and a title strip.
 * Most methods send a single Scintilla message. An error mark is two markers on one line: a margin
 * sign and a tinted background. FErrors maps the sign marker's handle to its message. The
 * component moves markers as text is edited, so each lookup asks markerLine for the handle's
 * current line instead of keeping a line number. The public error methods take 1-based lines and
 * subtract one for the component's 0-based lines.
 */
#include "workbench/QVScriptEditor.h"

#include <QFileInfo>
#include <QLabel>
#include <QToolTip>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

namespace {

// The margins: line numbers, then the error markers.
constexpr int LineNumberMarginNo = 0;
constexpr int MarkerMarginNo = 1;
// The markers of an error: a sign in the margin and a tinted line.
constexpr int ErrorSignMarker = 0;
constexpr int ErrorLineMarker = 1;
// Milliseconds the mouse rests before an error's message shows.
constexpr int DwellMs = 400;

} // namespace

TScriptEditor::TScriptEditor(const QFont& Font, QWidget* Parent)
    : QsciScintilla(Parent)
    , FTitle(new QLabel(this)) {
    setUtf8(true);
    setEolMode(EolUnix);
    setFont(Font);
    // Both lexers are built once and kept for the editor's whole life. SetLanguage only swaps
    // which one the component uses, so switching languages never rebuilds them.
    FVBScriptLexer = MakeScriptLexer(TScriptLanguage::VBScript, Font);
    FJScriptLexer = MakeScriptLexer(TScriptLanguage::JScript, Font);
    setLexer(FVBScriptLexer.get());

    setMarginType(LineNumberMarginNo, NumberMargin);
    setMarginLineNumbers(LineNumberMarginNo, true);
    setMarginsFont(Font);
    setMarginType(MarkerMarginNo, SymbolMargin);
    setMarginWidth(MarkerMarginNo, 14);
    // The line-number margin gets mask 0, so it draws no markers. The marker margin draws only the
    // sign marker's bit. The line marker is a Background marker, which tints the whole line
    // instead of drawing a symbol.
    setMarginMarkerMask(LineNumberMarginNo, 0);
    setMarginMarkerMask(MarkerMarginNo, 1 << ErrorSignMarker);
    markerDefine(RightTriangle, ErrorSignMarker);
    setMarkerBackgroundColor(QColor(0xD0, 0x20, 0x20), ErrorSignMarker);
    setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), ErrorSignMarker);
    markerDefine(Background, ErrorLineMarker);
    setMarkerBackgroundColor(QColor(0xFF, 0xD8, 0xD8), ErrorLineMarker);

    setCaretLineVisible(true);
    setCaretLineBackgroundColor(QColor(0xFF, 0xF8, 0xD0));
    setBraceMatching(SloppyBraceMatch);
    setMatchedBraceBackgroundColor(QColor(0xC8, 0xE6, 0xC8));
    setUnmatchedBraceForegroundColor(QColor(0xD0, 0x20, 0x20));
    setAutoIndent(true);
    setTabWidth(4);

    // Scintilla reports a dwell once the mouse has rested DwellMs milliseconds. The start handler
    // shows the tooltip for the line under the point, and the end handler hides it when the mouse
    // moves on.
    SendScintilla(SCI_SETMOUSEDWELLTIME, DwellMs);
    connect(this, &QsciScintillaBase::SCN_DWELLSTART, this,
            [this](int, int X, int Y) { ShowErrorTipAt(X, Y); });
    connect(this, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });

    // The title strip sits above the text, inside the editor's frame.
    FTitle->setObjectName("ScriptEditorTitle");
    FTitle->setAutoFillBackground(true);
    FTitle->setBackgroundRole(QPalette::Window);
    FTitle->setContentsMargins(4, 1, 4, 1);
    // The viewport is pushed down by the label's height. resizeEvent places the label in that gap
    // at the top of the contents rectangle, so it never covers the first line of text.
    setViewportMargins(0, FTitle->sizeHint().height(), 0, 0);
    connect(this, &QsciScintilla::modificationChanged, this, [this] { UpdateTitle(); });
    connect(this, &QsciScintilla::linesChanged, this, [this] { UpdateLineNumberWidth(); });
    UpdateLineNumberWidth();
    UpdateTitle();
}

TScriptEditor::~TScriptEditor() {
    // The component refers to its lexer until it goes.
    setLexer(nullptr);
}

void TScriptEditor::SetFileName(const QString& Path) {
    FFileName = Path;
    UpdateTitle();
}

void TScriptEditor::SetLanguage(TScriptLanguage Language) {
    // Returning early when the language is unchanged avoids setting the lexer again, which would
    // reset the margin font once more.
    if (Language == FLanguage) {
        return;
    }
    FLanguage = Language;
    setLexer(Language == TScriptLanguage::JScript ? FJScriptLexer.get() : FVBScriptLexer.get());
    // Setting a lexer resets the margins' font and the markers' look; the margins keep theirs.
    setMarginsFont(font());
    UpdateLineNumberWidth();
    UpdateTitle();
}

QString TScriptEditor::Title() const {
    // Example: for "/rules/a.vbs", modified, in VBScript, the title is "a.vbs* — VBScript". With
    // no file and no changes it is just "VBScript". With no file but modified it is "* —
    // VBScript".
    QString title = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).fileName();
    if (isModified()) {
        title += QLatin1Char('*');
    }
    if (!title.isEmpty()) {
        title += QStringLiteral(" \u2014 ");
    }
    return title + ScriptLanguageName(FLanguage);
}

void TScriptEditor::UpdateTitle() {
    FTitle->setText(Title());
    FTitle->setToolTip(FFileName);
}

void TScriptEditor::UpdateLineNumberWidth() {
    // The margin is sized for a sample made of "0" followed by the line count. For 120 lines it
    // fits "0120", one digit more than needed, as padding. linesChanged keeps it current.
    setMarginWidth(LineNumberMarginNo, QStringLiteral("0%1").arg(lines()));
}

void TScriptEditor::resizeEvent(QResizeEvent* Event) {
    QsciScintilla::resizeEvent(Event);
    const QRect inside = contentsRect();
    FTitle->setGeometry(inside.left(), inside.top(), inside.width(), FTitle->sizeHint().height());
}

void TScriptEditor::LoadText(const QString& Text) {
    setText(Text);
    // Emptying the undo buffer after setText stops undo from returning to the previous text.
    // setModified(false) then clears the modified flag that setText raised.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setModified(false);
}

int TScriptEditor::SelectionStartPosition() const {
    return int(SendScintilla(SCI_GETSELECTIONSTART));
}

int TScriptEditor::SelectionEndPosition() const {
    return int(SendScintilla(SCI_GETSELECTIONEND));
}

int TScriptEditor::LineOfPosition(int Position) const {
    return int(SendScintilla(SCI_LINEFROMPOSITION, Position));
}

void TScriptEditor::SelectRange(int From, int To) {
    SendScintilla(SCI_SETSEL, From, To);
}

QString TScriptEditor::LineText(int Line) const {
    // text(Line) includes the line's own end. The loop strips any run of CR and LF, so a CR LF
    // ending goes as well as a bare LF.
    QString line = text(Line);
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    return line;
}

void TScriptEditor::ReplaceLineText(int Line, const QString& Text) {
    // The target runs from the line's start to its end position, which stops before the line
    // break, so the break is kept. REPLACETARGET takes a byte length, hence the UTF-8 bytes
    // instead of the QString's length.
    const QByteArray bytes = Text.toUtf8();
    SendScintilla(SCI_SETTARGETSTART, SendScintilla(SCI_POSITIONFROMLINE, Line));
    SendScintilla(SCI_SETTARGETEND, SendScintilla(SCI_GETLINEENDPOSITION, Line));
    SendScintilla(SCI_REPLACETARGET, bytes.size(), bytes.constData());
}

void TScriptEditor::DeleteSelectionOrNext() {
    if (!isReadOnly()) {
        SendScintilla(SCI_CLEAR);
    }
}

void TScriptEditor::MarkError(int Line, const QString& Message) {
    // Lines run from 1 to lines(). Anything outside that range, including 0 and negative values,
    // is ignored and leaves the existing marks unchanged.
    if (Line < 1 || Line > lines()) {
        return;
    }
    // Any sign marker already on the line is removed along with its message, so a line holds at
    // most one mark and FErrors keeps no stale handles. erase returns the next iterator, which
    // makes removal during the loop valid.
    for (auto it = FErrors.begin(); it != FErrors.end();) {
        if (markerLine(it->first) == Line - 1) {
            markerDeleteHandle(it->first);
            it = FErrors.erase(it);
        } else {
            ++it;
        }
    }
    // No handle is kept for the tint marker, so it is deleted by line before being added again.
    // This stops a second call on the same line from stacking two tints.
    markerDelete(Line - 1, ErrorLineMarker);
    const int handle = markerAdd(Line - 1, ErrorSignMarker);
    markerAdd(Line - 1, ErrorLineMarker);
    // The sign marker's handle is the key, so ErrorMessageAt finds the message wherever editing
    // has moved the marker.
    FErrors[handle] = Message;
}

void TScriptEditor::ClearErrorMarks() {
    markerDeleteAll(ErrorSignMarker);
    markerDeleteAll(ErrorLineMarker);
    FErrors.clear();
}

std::vector<int> TScriptEditor::ErrorLines() const {
    std::vector<int> result;
    for (int line = markerFindNext(0, 1 << ErrorSignMarker); line >= 0;
         line = markerFindNext(line + 1, 1 << ErrorSignMarker)) {
        result.push_back(line + 1);
    }
    return result;
}

QString TScriptEditor::ErrorMessageAt(int Line) const {
    // This is a linear scan that compares each handle's current line with the wanted 0-based line.
    for (const auto& [handle, message] : FErrors) {
        if (markerLine(handle) == Line - 1) {
            return message;
        }
    }
    return {};
}

void TScriptEditor::ShowErrorTipAt(int X, int Y) {
    const long position = SendScintilla(SCI_POSITIONFROMPOINT, X, Y);
    const QString message = ErrorMessageAt(LineOfPosition(int(position)) + 1);
    if (message.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // X and Y are viewport coordinates, so they are mapped from the viewport, which sits below the
    // title strip, rather than from the editor itself.
    QToolTip::showText(viewport()->mapToGlobal(QPoint(X, Y)), message, this);
}

// Only the first key of each sequence is compared. A command bound to it, as its main or its
// alternate key, has that binding set to 0, which unbinds it. Empty sequences have no key and are
// skipped.
void TScriptEditor::ReleaseKeys(const QList<QKeySequence>& Keys) {
    for (const QKeySequence& key : Keys) {
        if (key.isEmpty()) {
            continue;
        }
        const int combined = key[0].toCombined();
        for (QsciCommand* command : standardCommands()->commands()) {
            if (command->key() == combined) {
                command->setKey(0);
            }
            if (command->alternateKey() == combined) {
                command->setAlternateKey(0);
            }
        }
    }
}
