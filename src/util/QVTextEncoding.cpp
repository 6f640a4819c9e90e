#include "util/QVTextEncoding.h"

#include "util/QVCodePage1252.h"

#include <QFile>
#include <QStringDecoder>
#include <stdexcept>

namespace {

QString Decode(QStringConverter::Encoding Encoding, QByteArrayView Bytes) {
    QStringDecoder decoder(Encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(Bytes);
}

} // namespace

TDecodedText DecodeText(const QByteArray& Bytes) {
    const QByteArrayView bytes(Bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return {Decode(QStringConverter::Utf8, bytes.sliced(3)), TTextEncoding::Utf8Bom};
    }
    if (bytes.startsWith("\xFF\xFE")) {
        return {Decode(QStringConverter::Utf16LE, bytes.sliced(2)), TTextEncoding::Utf16LE};
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return {Decode(QStringConverter::Utf16BE, bytes.sliced(2)), TTextEncoding::Utf16BE};
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        return {DecodeWindows1252(Bytes), TTextEncoding::Windows1252};
    }
    return {text, TTextEncoding::Utf8};
}

TDecodedText ReadTextFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot open file \"" + Path.toStdString() + "\". " +
                                 file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error("Cannot read file \"" + Path.toStdString() + "\". " +
                                 file.errorString().toStdString());
    }
    return DecodeText(bytes);
}
