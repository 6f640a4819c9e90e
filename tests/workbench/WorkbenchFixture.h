#pragma once

#include "console/ConsoleFixture.h"

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

// Dialogs that answer from queues the test fills, and record what they were shown. An empty
// queue answers No or Cancel.
class TWorkbenchDialogs : public IConsoleDialogs {
public:
    struct TState {
        std::deque<bool> YesNo;
        std::vector<QString> Questions;
        std::vector<QString> Messages;
        std::deque<std::optional<QString>> Files;
        std::vector<TOpenFileOptions> OpenOptions;
        // The answers of the save-file dialog and what it was shown.
        std::deque<std::optional<QString>> SaveFiles;
        std::vector<TOpenFileOptions> SaveOptions;
        std::deque<std::optional<QString>> Inputs;
        // Title, prompt and default of each input box.
        std::vector<QStringList> InputQueries;
        std::deque<std::optional<QString>> Folders;
        // The searches the find dialog runs when it is shown, and what each one found.
        std::vector<TFindRequest> Finds;
        std::vector<bool> Found;
        std::vector<QString> FindTexts;
    };
    explicit TWorkbenchDialogs(std::shared_ptr<TState> State)
        : FState(std::move(State)) {}

    bool ConfirmYesNo(QWidget*, const QString& Text) override;
    void ShowMessage(QWidget*, const QString& Text) override;
    std::optional<QString> OpenFile(QWidget*, const TOpenFileOptions& Options) override;
    std::optional<QString> SaveFile(QWidget*, const TOpenFileOptions& Options) override;
    std::optional<QString> InputQuery(QWidget*, const QString& Title, const QString& Prompt,
                                      const QString& Default) override;
    std::optional<QString> BrowseForFolder(QWidget*, const QString& Title,
                                           const QString& Root) override;
    void ShowFind(QWidget*, const QString& Text, TFindNext FindNext) override;

private:
    std::shared_ptr<TState> FState;
};

// Saves a picture of Widget as Name in the folder QVSP_SCREENSHOT_DIR names, when it names one.
void SaveScreenshot(QWidget& Widget, const QString& Name);

// A console window with scripted dialogs and a temporary folder for script files.
class WorkbenchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    TForm1& Form() { return *FForm; }
    TWorkbenchDialogs::TState& Dialogs() { return *FDialogs; }
    // A path in the temporary folder.
    QString Path(const QString& Name) const { return FDir.filePath(Name); }
    // Writes Bytes to the file Name in the temporary folder; returns its path.
    QString WriteFile(const QString& Name, const QByteArray& Bytes) const;
    QByteArray ReadFile(const QString& Path) const;
    // Loads Path into the editor through "View script" and the open dialog.
    void View(const QString& Path);
    // The log's texts without timestamps, newest first, written since the window's creation.
    std::vector<std::string> NewLog() const;
    QString EditorText() const;

    QTemporaryDir FDir;
    std::shared_ptr<TWorkbenchDialogs::TState> FDialogs;
    TPopPipeline FPipeline;
    std::unique_ptr<TForm1> FForm;
};
