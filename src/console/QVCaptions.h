#pragma once

#include "log/QVMessageTexts.h"

#include <QString>
#include <span>

// The captions and shortcuts of the console window's commands, by command name, in both
// languages. Shortcut is in the portable text form of QKeySequence, empty for none.
struct TCommandCaption {
    const char* Name;
    const char* English;
    const char* Swedish;
    const char* Shortcut;
};

std::span<const TCommandCaption> CommandCaptions();

// The caption of the command Name in Language; empty for a name not in the table.
QString CommandCaption(const char* Name, TUiLanguage Language);
