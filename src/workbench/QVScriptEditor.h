#pragma once

#include "workbench/QVScriptLexers.h"

#include <QKeySequence>
#include <QList>
#include <Qsci/qsciscintilla.h>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QsciLexer;

// The script editor: a code editor with the colouring of the rule's language, line numbers, the
// current line highlighted, matching brackets shown, and a title strip above the text that names
// the file, its language and, with "*", unsaved changes. Lines are separated by LF inside; the
// file's own line ends and encoding are the saving code's business.
//
// A script error can be marked on its line: a marker in the margin and a tinted line, with the
// error's message shown when the mouse rests on the line. Marks move with the text as it is
// edited. GUI thread only.
class TScriptEditor : public QsciScintilla {
public:
    TScriptEditor(const QFont& Font, QWidget* Parent);
    ~TScriptEditor() override;

    // The file shown (its name goes into the title); empty for none.
    void SetFileName(const QString& Path);
    const QString& FileName() const { return FFileName; }
    // Colours the text as Language.
    void SetLanguage(TScriptLanguage Language);
    TScriptLanguage Language() const { return FLanguage; }
    // The title strip's text: the file's name, "*" while modified, and the language.
    QString Title() const;

    // Replaces the text as a file just loaded: not modified, and nothing to undo.
    void LoadText(const QString& Text);

    // Positions are the editing component's (bytes of the UTF-8 text).
    int SelectionStartPosition() const;
    int SelectionEndPosition() const;
    // The 0-based line that holds Position.
    int LineOfPosition(int Position) const;
    // Selects From to To and shows the selection.
    void SelectRange(int From, int To);
    // The text of the 0-based line Line without its line end.
    QString LineText(int Line) const;
    // Replaces the text of the 0-based line Line (not its line end) with Text.
    void ReplaceLineText(int Line, const QString& Text);
    // Deletes the selection, or the character after the caret when nothing is selected.
    void DeleteSelectionOrNext();

    // Marks the 1-based Line as the place of a script error with Message; a mark already on the
    // line is replaced. A line outside the text is not marked.
    void MarkError(int Line, const QString& Message);
    void ClearErrorMarks();
    // The 1-based lines that carry a mark now, in order.
    std::vector<int> ErrorLines() const;
    // The message of the mark on the 1-based Line; empty when it has none.
    QString ErrorMessageAt(int Line) const;
    // Shows the message of the mark on the line under the point (viewport coordinates) as a
    // tooltip; hides the tooltip when that line has none. Called when the mouse rests.
    void ShowErrorTipAt(int X, int Y);

    // Takes the key sequences out of the component's own key bindings, so that the window's
    // commands with those shortcuts receive them while the editor has the focus.
    void ReleaseKeys(const QList<QKeySequence>& Keys);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void UpdateTitle();
    void UpdateLineNumberWidth();

    QLabel* FTitle;
    QString FFileName;
    TScriptLanguage FLanguage = TScriptLanguage::VBScript;
    std::unique_ptr<QsciLexer> FVBScriptLexer;
    std::unique_ptr<QsciLexer> FJScriptLexer;
    // The messages of the error marks by the component's marker handle.
    std::map<int, QString> FErrors;
};
