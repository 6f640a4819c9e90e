#pragma once

#include <QString>
#include <memory>

class QWidget;

// The dialogs the console window shows, behind one seam so that tests can answer them.
class IConsoleDialogs {
public:
    virtual ~IConsoleDialogs() = default;
    // A confirmation with the buttons Yes and No; true for Yes.
    virtual bool ConfirmYesNo(QWidget* Parent, const QString& Text) = 0;
    // A modal message box with an OK button.
    virtual void ShowMessage(QWidget* Parent, const QString& Text) = 0;
};

// The dialogs of the desktop (QMessageBox).
std::unique_ptr<IConsoleDialogs> MakeDesktopDialogs();
