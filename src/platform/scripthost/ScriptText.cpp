#include "platform/scripthost/ScriptText.h"

#include <QFile>
#include <QStringDecoder>
#include <stdexcept>

QString DecodeScriptText(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(Bytes.mid(3));
    }
    if (Bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(Bytes.mid(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(Bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(Bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(Bytes);
}

QString ReadScriptTextFile(const QString& Path) {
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
    return DecodeScriptText(bytes);
}
