#pragma once

#include "pop/QVScreenPopClient.h"
#include "workbench/QVKeyValueEditor.h"

#include <QString>

// The reason a test pop passes to Pop.
inline constexpr const char* TestPopReason = "treat";

// The calls of a test pop on Pop, in order: InitializePop(ScriptName); then, for each data row
// of Rows in display order, AddKeyValue with the row's key and the value of the first row with
// that key; then Pop("treat"). The result numbers and texts are not inspected (the pop object
// logs its outcomes); an error raised by a call ends the run there and propagates.
void RunTestPop(TQVScreenPopClient& Pop, const QString& ScriptName, const TKeyValueEditor& Rows);
