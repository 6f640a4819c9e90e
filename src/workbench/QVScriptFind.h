#pragma once

#include <QString>

class TScriptEditor;

// One search of the find dialog.
struct TFindRequest {
    QString Text;
    bool MatchCase = false;
    bool WholeWord = false;
    // Down from the selection's end, or up from its start.
    bool Down = true;
};

// Selects the next match of Request in Editor, searching from the selection in the request's
// direction without wrapping around; returns false, leaving the selection alone, when there is
// none (an empty text never matches).
bool FindInEditor(TScriptEditor& Editor, const TFindRequest& Request);
