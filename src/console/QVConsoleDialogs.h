#pragma once

#include "workbench/QVScriptFind.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What the open-file dialog shows: the folder it starts in, the file-type filter in the form
// "Name|*.ext|Name|*.ext", and the 1-based index of the preselected filter entry.
struct TOpenFileOptions {
    QString InitialDir;
    QString Filter;
    int FilterIndex = 1;
};

// The dialogs the console window shows, behind one seam so that tests can answer them.
class IConsoleDialogs {
public:
    virtual ~IConsoleDialogs() = default;
    // A confirmation with the buttons Yes and No; true for Yes.
    virtual bool ConfirmYesNo(QWidget* Parent, const QString& Text) = 0;
    // A modal message box with an OK button.
    virtual void ShowMessage(QWidget* Parent, const QString& Text) = 0;
    // The open-file dialog; the chosen file's path, or no value when the user cancels.
    virtual std::optional<QString> OpenFile(QWidget* Parent, const TOpenFileOptions& Options) = 0;
    // The save-file dialog; the path to write (with the chosen filter's extension when the user
    // typed none), or no value when the user cancels.
    virtual std::optional<QString> SaveFile(QWidget* Parent, const TOpenFileOptions& Options) = 0;
    // An input box titled Title with Prompt and the answer Default filled in; the answer, or no
    // value when the user cancels.
    virtual std::optional<QString> InputQuery(QWidget* Parent, const QString& Title,
                                              const QString& Prompt, const QString& Default) = 0;
    // The folder-choice dialog titled Title, starting at Root when it is not empty; the chosen
    // folder, or no value when the user cancels.
    virtual std::optional<QString> BrowseForFolder(QWidget* Parent, const QString& Title,
                                                   const QString& Root) = 0;
    // The find dialog with Text as the find text; each search the user asks for goes to
    // FindNext, which returns whether it found a match. May return before the user is done.
    using TFindNext = std::function<bool(const TFindRequest&)>;
    virtual void ShowFind(QWidget* Parent, const QString& Text, TFindNext FindNext) = 0;
};

// The dialogs of the desktop (QMessageBox, QFileDialog, QInputDialog, the find dialog).
std::unique_ptr<IConsoleDialogs> MakeDesktopDialogs();

// Qt's name filters for a filter in the form "Name|*.ext|Name|*.ext": "Name (*.ext)" each.
QStringList QtNameFilters(const QString& Filter);
