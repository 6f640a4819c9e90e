#include "platform/scripthost/ScriptText.h"

#include "util/QVTextEncoding.h"

QString DecodeScriptText(const QByteArray& Bytes) {
    return DecodeText(Bytes).Text;
}

QString ReadScriptTextFile(const QString& Path) {
    return ReadTextFile(Path).Text;
}
