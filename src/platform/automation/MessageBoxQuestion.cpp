#include "platform/automation/MessageBoxQuestion.h"

#include <QMessageBox>

bool TMessageBoxExitQuestion::AskYesNo(const QString& Caption, const QString& Text) {
    // The text breaks its lines with CR LF; a label breaks them at LF alone.
    QString shown = Text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Warning, Caption, shown, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}
