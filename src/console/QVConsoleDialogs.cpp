#include "console/QVConsoleDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {

class TDesktopDialogs : public IConsoleDialogs {
public:
    bool ConfirmYesNo(QWidget* Parent, const QString& Text) override {
        return QMessageBox::question(Parent, QApplication::applicationDisplayName(), Text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void ShowMessage(QWidget* Parent, const QString& Text) override {
        QMessageBox::warning(Parent, QApplication::applicationDisplayName(), Text);
    }
};

} // namespace

std::unique_ptr<IConsoleDialogs> MakeDesktopDialogs() {
    return std::make_unique<TDesktopDialogs>();
}
