#pragma once

#include "console/QVConsoleDialogs.h"
#include "console/QVScreenPop_Main.h"
#include "platform/desktop/TrayIcon.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Shared set-up of the console window tests: one application object under the offscreen
// platform, settings folders in a temporary directory, a recording notification area and
// dialogs that answer as told.

// Creates the application once, with the given locale in LC_ALL and LANG, and the settings and
// runtime folders pointed at a fresh temporary directory holding a user hive with a free port.
void InitConsoleTestApp(const char* Locale);
// The port of that hive, on which the window's HTTP endpoint listens.
int TestPort();
// The lines the log holds right after the window's creation: the program's folder,
// "Form created!!" and the HTTP endpoint's start.
inline constexpr size_t CreationLogLines = 3;
// The log text of the endpoint's start on TestPort().
inline std::string HttpStartedText() {
    return "Http server started. listening on port: " + std::to_string(TestPort());
}
// The temporary directory of the settings folders.
const std::string& TestConfigRoot();

// One request that reached the notification area.
struct TTrayCall {
    DWORD Message;
    TNotifyIconData Data;
};

// A notification area that records the requests it carries out, in order.
class TRecordingTrayArea : public ITrayArea {
public:
    bool Add(const TNotifyIconData& Data) override { return Record(NIM_ADD, Data); }
    bool Modify(const TNotifyIconData& Data) override { return Record(NIM_MODIFY, Data); }
    bool Delete(const TNotifyIconData& Data) override { return Record(NIM_DELETE, Data); }
    std::vector<TTrayCall> Calls() const {
        std::lock_guard lock(FLock);
        return FCalls;
    }

private:
    bool Record(DWORD Message, const TNotifyIconData& Data) {
        std::lock_guard lock(FLock);
        FCalls.push_back({Message, Data});
        return true;
    }
    mutable std::mutex FLock;
    std::vector<TTrayCall> FCalls;
};

// Dialogs that answer every question with Answer and count what they were asked.
class TScriptedDialogs : public IConsoleDialogs {
public:
    struct TState {
        bool Answer = false;
        std::vector<QString> Questions;
        std::vector<QString> Messages;
    };
    explicit TScriptedDialogs(std::shared_ptr<TState> State)
        : FState(std::move(State)) {}
    bool ConfirmYesNo(QWidget*, const QString& Text) override {
        FState->Questions.push_back(Text);
        return FState->Answer;
    }
    void ShowMessage(QWidget*, const QString& Text) override { FState->Messages.push_back(Text); }
    // The workbench's dialogs are cancelled here; the workbench tests answer them.
    std::optional<QString> OpenFile(QWidget*, const TOpenFileOptions&) override { return {}; }
    std::optional<QString> SaveFile(QWidget*, const TOpenFileOptions&) override { return {}; }
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&,
                                      const QString&) override {
        return {};
    }
    std::optional<QString> BrowseForFolder(QWidget*, const QString&, const QString&) override {
        return {};
    }
    void ShowFind(QWidget*, const QString&, TFindNext) override {}

private:
    std::shared_ptr<TState> FState;
};

// A console window with a recording notification area and scripted dialogs, showing a pipeline
// of its own.
struct TConsoleUnderTest {
    TConsoleUnderTest();
    ~TConsoleUnderTest();
    TRecordingTrayArea* Tray;
    std::shared_ptr<TScriptedDialogs::TState> Dialogs;
    // The pop road the window shows, with the process's command-line pop as the program's.
    std::unique_ptr<TPopPipeline> Pipeline;
    std::unique_ptr<TForm1> Form;
};

// Runs the GUI loop until it is told to end, or for at most TimeoutMs; returns the loop's exit
// code, 99 on time-out.
int RunGuiLoop(int TimeoutMs);

// Checks, as test expectations, that the window shows its three text areas whole: each inside
// the client area and tall enough for several lines, and every column title and cell text of the
// key/value grid within its column, the columns within the grid.
void ExpectNothingClipped(const TForm1& Form);

// The log's lines without their timestamps, newest first.
std::vector<std::string> LogTexts(const TForm1& Form);
