#pragma once

#include <QString>

// The entries of the log as its text control shows them, newest first: an entry is a line that
// begins with its timestamp, followed by the further lines of a text with line breaks.

// Whether Line begins with an entry's timestamp ("yyyy-mm-dd hh:nn:ss:zzz ", with any time
// separator).
bool IsEntryStart(const QString& Line);
