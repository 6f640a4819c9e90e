#pragma once

#include <QByteArray>
#include <QString>

// Text files as scripts and rule files are written: with a byte-order mark (UTF-8, UTF-16 little
// or big endian) the mark decides; without one the bytes are UTF-8 when they are valid UTF-8 and
// Windows-1252 otherwise (files written with the Western ANSI code page), as the script editor
// reads them.
QString DecodeScriptText(const QByteArray& Bytes);

// Reads the whole file at Path and decodes it as above; raises std::runtime_error with the
// reason when it cannot be read.
QString ReadScriptTextFile(const QString& Path);
