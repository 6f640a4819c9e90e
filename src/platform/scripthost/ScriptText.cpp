#include "platform/scripthost/ScriptText.h"

#include "util/QVTextEncoding.h"

#include <QFile>
#include <stdexcept>

QString DecodeScriptText(const QByteArray& Bytes) {
    return DecodeText(Bytes).Text;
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
