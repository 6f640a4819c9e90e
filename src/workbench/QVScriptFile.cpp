/*
 * Converts between a script file's bytes and its list of lines. Reading goes through DecodeText or
 * ReadTextFile, which supply the text and its encoding, and then SplitLines cuts the text into
 * lines. Writing joins the lines with CR LF, encodes them with the stored encoding's mark first,
 * and saves through QSaveFile.
 */
#include "workbench/QVScriptFile.h"

#include "util/QVCodePage1252.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <stdexcept>

namespace {

const QByteArray Utf8Mark("\xEF\xBB\xBF", 3);
const QByteArray Utf16LEMark("\xFF\xFE", 2);
const QByteArray Utf16BEMark("\xFE\xFF", 2);

// Each CR, LF or CR LF pair ends a line; a CR LF counts as one break because the LF is skipped.
// Text after the last break becomes a line only when it is not empty. So "a\r\nb\r\n" gives
// {"a","b"}, and "a\n\n" gives {"a",""}.
QStringList SplitLines(const QString& Text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        lines.append(Text.mid(start, i - start));
        if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < Text.size()) {
        lines.append(Text.mid(start));
    }
    return lines;
}

std::string PathText(const QString& Path) {
    return Path.toStdString();
}

TScriptText ScriptTextOf(const TDecodedText& Decoded) {
    return {SplitLines(Decoded.Text), Decoded.Encoding};
}

} // namespace

TScriptText DecodeScript(const QByteArray& Bytes) {
    return ScriptTextOf(DecodeText(Bytes));
}

QByteArray EncodeScript(const QStringList& Lines, TScriptEncoding Encoding) {
    QString text;
    for (const QString& line : Lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    // The encoder is given no WriteBom flag, so it adds no mark of its own. The marks prepended in
    // the switch are the only ones written.
    auto encode = [&text](QStringConverter::Encoding To) {
        QStringEncoder encoder(To, QStringConverter::Flag::Stateless);
        return QByteArray(encoder.encode(text));
    };
    switch (Encoding) {
    case TScriptEncoding::Utf8Bom:
        return Utf8Mark + encode(QStringConverter::Utf8);
    case TScriptEncoding::Utf16LE:
        return Utf16LEMark + encode(QStringConverter::Utf16LE);
    case TScriptEncoding::Utf16BE:
        return Utf16BEMark + encode(QStringConverter::Utf16BE);
    case TScriptEncoding::Windows1252:
        // EncodeWindows1252 returns no value when some character has no Windows-1252 byte. The
        // whole text then falls back to UTF-8 without a mark.
        if (auto bytes = EncodeWindows1252(text)) {
            return *bytes;
        }
        return encode(QStringConverter::Utf8);
    case TScriptEncoding::Utf8:
        break;
    }
    return encode(QStringConverter::Utf8);
}

// Splitting on LF matches the editor's line ends. A trailing LF gives a final empty line: "a\nb\n"
// becomes {"a","b",""}, which EncodeScript writes with an extra CR LF at the end.
QStringList EditorLines(const QString& Text) {
    if (Text.isEmpty()) {
        return {};
    }
    return Text.split('\n');
}

TScriptText ReadScriptFile(const QString& Path) {
    return ScriptTextOf(ReadTextFile(Path));
}

void WriteScriptFile(const QString& Path, const QStringList& Lines, TScriptEncoding Encoding) {
    // Written beside the file and renamed into place, so a failed write leaves the old file whole.
    QSaveFile file(Path);
    // If no temporary file can be made beside the target, this lets QSaveFile write the target
    // directly instead.
    file.setDirectWriteFallback(true);
    if (Path.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Cannot create file \"" + PathText(Path) + "\". " +
                                 file.errorString().toStdString());
    }
    const QByteArray data = EncodeScript(Lines, Encoding);
    // A short write or a failed commit raises an exception. An uncommitted QSaveFile discards its
    // temporary when destroyed.
    if (file.write(data) != data.size() || !file.commit()) {
        throw std::runtime_error("Cannot write file \"" + PathText(Path) + "\". " +
                                 file.errorString().toStdString());
    }
}
