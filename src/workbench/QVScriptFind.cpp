#include "workbench/QVScriptFind.h"

#include <QPlainTextEdit>

bool FindInEditor(QPlainTextEdit* Editor, const TFindRequest& Request) {
    if (Request.Text.isEmpty()) {
        return false;
    }
    QTextDocument::FindFlags flags;
    if (Request.MatchCase) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (Request.WholeWord) {
        flags |= QTextDocument::FindWholeWords;
    }
    if (!Request.Down) {
        flags |= QTextDocument::FindBackward;
    }
    return Editor->find(Request.Text, flags);
}
