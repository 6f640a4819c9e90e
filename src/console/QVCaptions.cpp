#include "console/QVCaptions.h"

#include <cstring>

namespace {

constexpr TCommandCaption kCaptions[] = {
    {"mniOpen", "Open", "Öppna", ""},
    {"mitmExit", "Exit", "Avsluta", ""},
    {"ActionClose", "Close", "Stäng", ""},
    {"ActionExit", "Exit", "Avsluta", "Alt+F4"},
    {"ActionLogToScreen", "Log to screen", "Logga till skärm", ""},
    {"ActionViewValueEditor", "Show contact keys", "Visa kontaktdatanycklar", "Ctrl+K"},
    {"ActionViewSessionParams", "Show session params", "Visa sessionsparametrar", ""},
    {"ActionViewScript3", "View script", "Visa skript", "Ctrl+O"},
    {"ActionRunScript1", "Run", "Kör", "Ctrl+E"},
    {"ActionSaveScript1", "Save", "Spara", "Ctrl+S"},
    {"ActionAddTemplate", "Start with template", "Utgå från mall", ""},
    {"ActionSetScriptPath", "New script path ...", "Ny skriptsökväg ...", ""},
    {"ActionGotoLine", "Goto line ...", "Gå till rad ...", "Ctrl+G"},
    {"SearchFind1", "Find...", "Sök...", "Ctrl+F"},
    {"ActionToggleCommentSelection", "Toggle comment", "Växla kommentar", "Ctrl+/"},
    {"ActionSelectScriptFileOvex", "Choose script for Screen pop from Ovex Agent",
     "Välj skript för Screen pop från Ovex Agent", "Ctrl+Shift+O"},
    {"ActionViewPopHistory", "Pop history", "Pophistorik", "Ctrl+H"},
    {"EditCut1", "Cut", "Klipp ut", "Ctrl+X"},
    {"EditCopy1", "Copy", "Kopiera", "Ctrl+C"},
    {"EditPaste1", "Paste", "Klistra in", "Ctrl+V"},
    {"EditSelectAll1", "Select all", "Markera allt", "Ctrl+A"},
    {"EditUndo1", "Undo", "Ångra", "Ctrl+Z"},
    {"EditRedo1", "Redo", "Gör om", "Ctrl+Y"},
    {"EditDelete1", "Delete", "Ta bort", "Del"},
};

} // namespace

std::span<const TCommandCaption> CommandCaptions() {
    return kCaptions;
}

QString CommandCaption(const char* Name, TUiLanguage Language) {
    for (const auto& caption : kCaptions) {
        if (std::strcmp(caption.Name, Name) == 0) {
            return QString::fromUtf8(Language == TUiLanguage::Swedish ? caption.Swedish
                                                                      : caption.English);
        }
    }
    return {};
}
