#pragma once

#include <QDate>
#include <cstdint>

// Dates of automation: days since 30 December 1899 with the time of day as the fraction. For
// days before that date the fraction's magnitude is still the time of day: -1.25 is 29 December
// 1899, 06:00.

const QDate& OleEpoch();

// A date value as whole days and the second of the day, rounded to the second; a time that
// rounds to midnight moves to the next day, away from the epoch.
struct TOleDayTime {
    double Days;
    int64_t Seconds; // 0 to 86399
};
TOleDayTime SplitOleDate(double Value);

// The date value of whole Days since the epoch and Seconds into that day.
double JoinOleDate(double Days, double Seconds);
