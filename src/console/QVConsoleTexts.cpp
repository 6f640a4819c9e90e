/*
 * Holds the console texts of TConsoleTexts as two constant tables, English and Swedish, and picks
 * one by language.
 */
#include "console/QVConsoleTexts.h"

namespace {

// The initialisers are positional and follow TConsoleTexts's field order, so a new field goes at
// the same place in both tables.
constexpr TConsoleTexts English{
    "The rule does not compile:\n%1 (line %2)\n\nSave it anyway?",
    "Pop history",
    "Time",
    "contactId",
    "popEvent",
    "Result",
    "Stages (ms after receipt)",
    "Pairs",
    "Replay in the key/value editor",
    "Export...",
    "Clear",
    "running",
    "CSV|*.csv|JSON|*.json",
    "Open the console",
    "Port %1",
    "Rule file %1",
    "No rule file",
    "Last pop %1: %2",
    "No pop yet",
};

constexpr TConsoleTexts Swedish{
    "Regeln går inte att kompilera:\n%1 (rad %2)\n\nSpara den ändå?",
    "Pophistorik",
    "Tid",
    "contactId",
    "popEvent",
    "Resultat",
    "Steg (ms efter mottagandet)",
    "Par",
    "Spela upp i nyckel/värde-listan",
    "Exportera...",
    "Töm",
    "pågår",
    "CSV|*.csv|JSON|*.json",
    "Öppna konsolen",
    "Port %1",
    "Regelfil %1",
    "Ingen regelfil",
    "Senaste pop %1: %2",
    "Ingen pop ännu",
};

} // namespace

// Any language other than Swedish gets the English table.
const TConsoleTexts& ConsoleTexts(TUiLanguage Language) {
    return Language == TUiLanguage::Swedish ? Swedish : English;
}
