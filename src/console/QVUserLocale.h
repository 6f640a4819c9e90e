#pragma once

#include "log/QVMessageTexts.h"

#include <string>

// What the program takes from the user's locale.

// Swedish when the locale's language is Swedish, English otherwise.
TUiLanguage UserUiLanguage();

// The separator between hours and minutes in the locale's time format; ":" where the format
// shows none.
std::string LocaleTimeSeparator();

// The separator in a time format pattern of the QLocale kind ("HH:mm", "H.mm"): the text between
// the hours and the next field; ":" where there is none.
std::string TimeSeparatorOfFormat(const std::string& Format);
