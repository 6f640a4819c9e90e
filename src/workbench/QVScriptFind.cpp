/*
 * Runs one find-dialog search with Scintilla's target search. It sets the case and whole-word
 * flags, makes the target run from the selection to the end or the start of the text, and
 * searches. On a match it selects the found range and scrolls it into view.
 */
#include "workbench/QVScriptFind.h"

#include "workbench/QVScriptEditor.h"

bool FindInEditor(TScriptEditor& Editor, const TFindRequest& Request) {
    if (Request.Text.isEmpty()) {
        return false;
    }
    int flags = 0;
    if (Request.MatchCase) {
        flags |= QsciScintillaBase::SCFIND_MATCHCASE;
    }
    if (Request.WholeWord) {
        flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    }
    // A target that ends before it starts is searched backwards.
    const long length = Editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // Searching down starts at the selection's end, so the current match is passed over; searching
    // up starts at its start. Example: with "ab" selected at 10..12, down searches 12..length and
    // up searches 10..0.
    const int from = Request.Down ? Editor.SelectionEndPosition() : Editor.SelectionStartPosition();
    Editor.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, flags);
    Editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, from);
    Editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, Request.Down ? length : 0);
    const QByteArray text = Request.Text.toUtf8();
    if (Editor.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, text.size(), text.constData()) <
        0) {
        return false;
    }
    const int start = int(Editor.SendScintilla(QsciScintillaBase::SCI_GETTARGETSTART));
    const int end = int(Editor.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND));
    Editor.SelectRange(start, end);
    Editor.SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    return true;
}
