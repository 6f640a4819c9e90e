/*
 * Turns pop records into the display strings of the history view and into CSV and JSON exports.
 * Stage times are held in microseconds and written as milliseconds. The display shows "-" for a
 * stage not reached, CSV leaves the field empty and JSON writes null. PopTimeText gives the time
 * for the view and for both exports.
 */
#include "console/QVPopHistoryFormat.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

QString Text(const std::string& Value) {
    return QString::fromStdString(Value);
}

// Milliseconds with one decimal, or "-".
QString Millis(const std::optional<int64_t>& Micros) {
    // The value is rounded to one decimal, so 12345 µs gives "12.3".
    return Micros ? QString::number(double(*Micros) / 1000.0, 'f', 1) : QStringLiteral("-");
}

QJsonValue JsonMillis(const std::optional<int64_t>& Micros) {
    // No value becomes a JSON null through the default QJsonValue, so the key stays present.
    return Micros ? QJsonValue(double(*Micros) / 1000.0) : QJsonValue();
}

// A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled: a"b
// becomes "a""b".
QString CsvField(const QString& Field) {
    if (!Field.contains(QLatin1Char(',')) && !Field.contains(QLatin1Char('"')) &&
        !Field.contains(QLatin1Char('\n')) && !Field.contains(QLatin1Char('\r'))) {
        return Field;
    }
    return QLatin1Char('"') + QString(Field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace

// Received is turned into a count of milliseconds, which fromMSecsSinceEpoch reads as time since
// the Unix epoch and formats in local time.
QString PopTimeText(const TPopRecord& Record) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Record.Received.time_since_epoch())
            .count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString PopResultText(const TPopRecord& Record, const TConsoleTexts& Texts) {
    // A result of none means the pop is still running and 0 means success. Any other number is
    // shown with its text, so result 3 with text "x" gives "3 x".
    if (!Record.Result) {
        return QString::fromUtf8(Texts.HistoryPending);
    }
    if (*Record.Result == 0) {
        return QStringLiteral("OK");
    }
    return QString::number(*Record.Result) + QLatin1Char(' ') + Text(Record.ResultText);
}

QString PopStagesText(const TPopRecord& Record) {
    return QStringList{Millis(Record.CheckedUs), Millis(Record.QueuedUs),
                       Millis(Record.RuleStartedUs), Millis(Record.RuleEndedUs)}
        .join(QStringLiteral(" / "));
}

// Writes a header row, then one row per record in the given order. Rows end with CRLF, the last
// row included.
QByteArray PopHistoryCsv(const std::vector<TPopRecord>& Records) {
    QStringList rows{QStringLiteral("time,contactId,popEvent,result,resultText,checkedMs,"
                                    "queuedMs,ruleStartedMs,ruleEndedMs,pairs")};
    for (const TPopRecord& record : Records) {
        QStringList pairs;
        for (const auto& [name, value] : record.Pairs) {
            pairs.append(Text(name) + QLatin1Char('=') + Text(value));
        }
        // A missing result or stage stays an empty CSV field instead of the display's "-".
        const QString result = record.Result ? QString::number(*record.Result) : QString();
        // The pairs share one field as name=value lines, and their line breaks make CsvField quote
        // that field.
        QStringList fields{PopTimeText(record),
                           Text(record.ContactId),
                           Text(record.PopEvent),
                           result,
                           Text(record.ResultText),
                           record.CheckedUs ? Millis(record.CheckedUs) : QString(),
                           record.QueuedUs ? Millis(record.QueuedUs) : QString(),
                           record.RuleStartedUs ? Millis(record.RuleStartedUs) : QString(),
                           record.RuleEndedUs ? Millis(record.RuleEndedUs) : QString(),
                           pairs.join(QLatin1Char('\n'))};
        for (QString& field : fields) {
            field = CsvField(field);
        }
        rows.append(fields.join(QLatin1Char(',')));
    }
    // The text is encoded as UTF-8 with no byte-order mark.
    return (rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Each record becomes an object keyed like the CSV columns. The pairs go into an array of {name,
// value} objects, which keeps their order and repeated names.
QByteArray PopHistoryJson(const std::vector<TPopRecord>& Records) {
    QJsonArray array;
    for (const TPopRecord& record : Records) {
        QJsonArray pairs;
        for (const auto& [name, value] : record.Pairs) {
            pairs.append(QJsonObject{{QStringLiteral("name"), Text(name)},
                                     {QStringLiteral("value"), Text(value)}});
        }
        array.append(QJsonObject{
            {QStringLiteral("time"), PopTimeText(record)},
            {QStringLiteral("contactId"), Text(record.ContactId)},
            {QStringLiteral("popEvent"), Text(record.PopEvent)},
            {QStringLiteral("result"), record.Result ? QJsonValue(*record.Result) : QJsonValue()},
            {QStringLiteral("resultText"), Text(record.ResultText)},
            {QStringLiteral("checkedMs"), JsonMillis(record.CheckedUs)},
            {QStringLiteral("queuedMs"), JsonMillis(record.QueuedUs)},
            {QStringLiteral("ruleStartedMs"), JsonMillis(record.RuleStartedUs)},
            {QStringLiteral("ruleEndedMs"), JsonMillis(record.RuleEndedUs)},
            {QStringLiteral("pairs"), pairs},
        });
    }
    // Indented JSON, one array for all records; an empty history gives an empty array.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
