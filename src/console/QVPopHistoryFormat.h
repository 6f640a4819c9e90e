#pragma once

#include "console/QVConsoleTexts.h"
#include "pipeline/QVPopHistory.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The pop history's records as the console shows and exports them.

// The local time of receipt, "yyyy-MM-dd hh:mm:ss.zzz".
QString PopTimeText(const TPopRecord& Record);
// "OK", or the error number and the result text; Texts' pending text while the rule runs.
QString PopResultText(const TPopRecord& Record, const TConsoleTexts& Texts);
// The stages' milliseconds after receipt: checked, queued, rule started and rule ended,
// separated by " / ", "-" for a stage not reached.
QString PopStagesText(const TPopRecord& Record);

// The records as CSV (a header row, then one row per record, fields quoted where needed, the
// pairs as "name=value" lines in one field) and as a JSON array of objects.
QByteArray PopHistoryCsv(const std::vector<TPopRecord>& Records);
QByteArray PopHistoryJson(const std::vector<TPopRecord>& Records);
