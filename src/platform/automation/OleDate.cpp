/*
 * Splits automation date values into whole days and a second of the day, and joins the two back.
 */
#include "platform/automation/OleDate.h"

#include <cmath>

const QDate& OleEpoch() {
    static const QDate epoch(1899, 12, 30);
    return epoch;
}

TOleDayTime SplitOleDate(double Value) {
    TOleDayTime split{std::trunc(Value),
                      std::llround(std::fabs(Value - std::trunc(Value)) * 86400.0)};
    // A fraction like 0.999999 rounds to 86400 seconds and becomes second 0 of the next day away
    // from the epoch.
    if (split.Seconds >= 86400) {
        split.Seconds -= 86400;
        split.Days += Value < 0 ? -1 : 1;
    }
    return split;
}

double JoinOleDate(double Days, double Seconds) {
    const double fraction = Seconds / 86400.0;
    return Days < 0 ? Days - fraction : Days + fraction;
}
