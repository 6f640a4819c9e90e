#pragma once

#include <stdexcept>
#include <string>

// Timestamp texts of the layout "yyyymmdd hh:nn:ss" and date-time values: days since
// 30 December 1899 00:00 with the time of day as the fraction.

using TDateTime = double;

// The value of a text that is empty after trimming.
inline constexpr TDateTime NoDateTime = -0.5;

class EDateTimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts Text with TextToDateTime. On an error returns false and leaves Value unchanged;
// otherwise stores the result and returns whether it is a valid date-time (an empty or blank
// text stores -0.5 and returns false).
bool TryTextToDateTime(const std::string& Text, TDateTime& Value);
// The date-time of a timestamp text; raises EDateTimeError for anything else.
TDateTime TextToDateTime(const std::string& Text);
// The date of an 8-character text of year, month and day.
TDateTime TextToDate(const std::string& Text);
// The time of day of a text with the hour at positions 1-2, the minutes at 4-5 and the seconds at
// 7-8 (seconds that are missing or not a number count as 0); 24:00:00 gives 1.0.
TDateTime TextToTime(const std::string& Text);
// True for values >= 0 or <= -1; the values strictly between -1 and 0 are invalid.
bool IsValidDateTime(TDateTime Value);
