#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The Windows-1252 code page: Latin-1 with printable characters in place of most C1 controls.
// Script files written by Windows editors without a byte-order mark use it.

// Every byte decodes; the five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// keep their Latin-1 values, so that decoding and encoding again restores the bytes.
QString DecodeWindows1252(const QByteArray& Bytes);

// The bytes of Text, or no value when Text holds a character the code page lacks.
std::optional<QByteArray> EncodeWindows1252(const QString& Text);
