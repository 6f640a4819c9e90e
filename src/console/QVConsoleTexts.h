#pragma once

#include "log/QVMessageTexts.h"

// The console's texts beyond the commands' captions and the message texts of the log: the
// workbench's question about a rule that does not compile, the pop history view, the notices
// and the icon's tooltip, in both languages.
struct TConsoleTexts {
    // "%1" the engine's message, "%2" its line.
    const char* RuleDoesNotCompile;
    const char* HistoryTitle;
    // The history's column titles, in order.
    const char* HistoryTime;
    const char* HistoryContactId;
    const char* HistoryPopEvent;
    const char* HistoryResult;
    const char* HistoryStages;
    const char* HistoryPairs;
    const char* HistoryReplay;
    const char* HistoryExport;
    const char* HistoryClear;
    // A pop that has not ended yet.
    const char* HistoryPending;
    const char* ExportFilter;
    // The notice's action that opens the console.
    const char* OpenConsole;
    // The tooltip's lines: "%1" the port; "%1" the rule file; "%1" the time, "%2" the result.
    const char* TipPort;
    const char* TipRuleFile;
    const char* TipNoRuleFile;
    const char* TipLastPop;
    const char* TipNoPop;
};

const TConsoleTexts& ConsoleTexts(TUiLanguage Language);
