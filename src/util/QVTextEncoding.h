#pragma once

#include <QByteArray>
#include <QString>

// The encodings text files such as scripts and rule files come in, and how their bytes are told
// apart: a byte-order mark decides (UTF-8, UTF-16 little or big endian); without one the bytes
// are UTF-8 when they are valid UTF-8, and Windows-1252 otherwise (files written by Windows
// editors in the Western code page).

enum class TTextEncoding {
    Utf8,        // UTF-8 without a byte-order mark
    Utf8Bom,     // UTF-8 with its byte-order mark EF BB BF
    Utf16LE,     // UTF-16 little-endian with its byte-order mark FF FE
    Utf16BE,     // UTF-16 big-endian with its byte-order mark FE FF
    Windows1252, // no byte-order mark and not valid UTF-8
};

struct TDecodedText {
    QString Text; // without the byte-order mark
    TTextEncoding Encoding = TTextEncoding::Utf8;
};

TDecodedText DecodeText(const QByteArray& Bytes);

// Reads the whole file at Path and decodes it as above; raises std::runtime_error naming the path
// and the reason when it cannot be opened or read.
TDecodedText ReadTextFile(const QString& Path);
