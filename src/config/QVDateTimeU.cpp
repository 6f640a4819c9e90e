#include "config/QVDateTimeU.h"

#include <optional>

namespace {

// Blanks and control characters, as trimmed from both ends of a timestamp text.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin])) {
        ++begin;
    }
    while (end > begin && IsTrimmed(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The decimal integer of characters [pos, pos + count) of s (fewer where s is shorter); nothing
// when they are empty or hold anything but digits.
std::optional<int> DecimalField(const std::string& s, size_t pos, size_t count) {
    if (pos >= s.size()) {
        return std::nullopt;
    }
    const std::string field = s.substr(pos, count);
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

[[noreturn]] void Raise(const char* what, const std::string& text, const char* reason) {
    throw EDateTimeError("Invalid " + std::string(what) + " '" + text + "' (" + reason + ").");
}

constexpr const char* kInvalidLength = "invalid length";
constexpr const char* kMissingFormatting = "missing formatting characters";
constexpr const char* kGenericFormat = "generic format error";

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1 January of year 1 to the given date of the proleptic Gregorian calendar.
long DaysSinceYearOne(int year, int month, int day) {
    const long y = year - 1;
    long days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) {
        days += DaysInMonth(year, m);
    }
    return days + day - 1;
}

} // namespace

bool IsValidDateTime(TDateTime Value) {
    return Value >= 0 || Value <= -1;
}

TDateTime TextToDate(const std::string& Text) {
    const std::string s = Trim(Text);
    if (s.empty()) {
        return NoDateTime;
    }
    if (s.size() != 8) {
        Raise("date", Text, kInvalidLength);
    }
    const auto year = DecimalField(s, 0, 4);
    const auto month = DecimalField(s, 4, 2);
    const auto day = DecimalField(s, 6, 2);
    if (!year || !month || !day || *year < 1 || *year > 9999 || *month < 1 || *month > 12 ||
        *day < 1 || *day > DaysInMonth(*year, *month)) {
        Raise("date", Text, kGenericFormat);
    }
    static const long epoch = DaysSinceYearOne(1899, 12, 30);
    return static_cast<TDateTime>(DaysSinceYearOne(*year, *month, *day) - epoch);
}

TDateTime TextToTime(const std::string& Text) {
    const std::string s = Trim(Text);
    if (s.empty()) {
        return NoDateTime;
    }
    const auto hour = DecimalField(s, 0, 2);
    const auto minutes = DecimalField(s, 3, 2);
    const int seconds = DecimalField(s, 6, 2).value_or(0);
    if (!hour || !minutes) {
        Raise("time", Text, kGenericFormat);
    }
    if (*hour == 24 && *minutes == 0 && seconds == 0) {
        return 1.0;
    }
    if (*hour >= 24 || *minutes >= 60 || seconds >= 60) {
        Raise("time", Text, kGenericFormat);
    }
    const long milliseconds = ((*hour * 60L + *minutes) * 60L + seconds) * 1000L;
    return static_cast<TDateTime>(milliseconds) / 86400000.0;
}

TDateTime TextToDateTime(const std::string& Text) {
    const std::string s = Trim(Text);
    if (s.empty()) {
        return NoDateTime;
    }
    if (s.size() != 17) {
        Raise("date-time", Text, kInvalidLength);
    }
    if (s[8] != ' ' || s[11] != ':' || s[14] != ':') {
        Raise("date-time", Text, kMissingFormatting);
    }
    try {
        const TDateTime date = TextToDate(s.substr(0, 8));
        const TDateTime time = TextToTime(s.substr(9, 8));
        return time + date;
    } catch (const EDateTimeError&) {
        Raise("date-time", Text, kGenericFormat);
    }
}

bool TryTextToDateTime(const std::string& Text, TDateTime& Value) {
    TDateTime result;
    try {
        result = TextToDateTime(Text);
    } catch (const EDateTimeError&) {
        return false;
    }
    Value = result;
    return IsValidDateTime(result);
}
