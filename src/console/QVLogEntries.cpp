/*
 * Recognises a log entry's first line by its leading timestamp.
 */
#include "console/QVLogEntries.h"

#include <QRegularExpression>

bool IsEntryStart(const QString& Line) {
    // \D+ accepts any run of non-digits as the time separator.
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}\\D+\\d{2}\\D+\\d{2}\\D+\\d{3} "));
    return stamp.match(Line).hasMatch();
}
