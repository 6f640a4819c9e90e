#pragma once

#include "util/QVTextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Script files as the script editor reads and writes them: the encoding is found on reading and
// kept for writing, and every line written ends in CR LF.

// How a script file's text is stored.
using TScriptEncoding = TTextEncoding;

// A script file's lines and the encoding they were stored in.
struct TScriptText {
    QStringList Lines;
    TScriptEncoding Encoding = TScriptEncoding::Utf8;
};

// Decodes a file's bytes: a byte-order mark chooses UTF-8, UTF-16LE or UTF-16BE; without one the
// bytes are UTF-8 when they are valid UTF-8, and Windows-1252 otherwise. Lines end at CR LF, LF
// or CR; a line break at the very end does not start another line.
TScriptText DecodeScript(const QByteArray& Bytes);

// The bytes of Lines in Encoding, byte-order mark first, each line followed by CR LF. Text that
// Windows-1252 cannot hold is written as UTF-8 without a mark instead, so no character is lost
// (and the file reads back as UTF-8).
QByteArray EncodeScript(const QStringList& Lines, TScriptEncoding Encoding);

// The lines of an editor's text (lines separated by LF); no lines for empty text.
QStringList EditorLines(const QString& Text);

// Reads and decodes the file Path; raises std::runtime_error with the path when it cannot be
// read.
TScriptText ReadScriptFile(const QString& Path);

// Writes Lines to Path in Encoding, replacing the file; raises std::runtime_error with the path
// when it cannot be created or written in full.
void WriteScriptFile(const QString& Path, const QStringList& Lines, TScriptEncoding Encoding);
