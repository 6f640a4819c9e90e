#pragma once

#include "config/QVRegistryU.h"
#include "console/QVConsoleDialogs.h"
#include "console/QVLog.h"
#include "console/QVLogModel.h"
#include "console/QVMessageTexts.h"
#include "console/QVWindowMessageNumbers.h"
#include "intake/QVHttpPopServer.h"
#include "intake/QVPopStringU.h"
#include "intake/QVWebPopMsgHandler.h"
#include "platform/ThreadAnnotations.h"
#include "platform/WindowMessages.h"
#include "platform/desktop/TrayIcon.h"
#include "pop/UnitSessionParams.h"

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class QWidget;

// The console window: the program's only window and the owner of its long-lived objects. It is
// created hidden and lives in the notification area; closing it hides it, and the program ends
// through Exit or message 1026. It holds the log, the script editor and the contact key/value
// editor, and it is the program's log (ILog) for every thread.
class TForm1 : public QMainWindow, public ILog, public IRegistryErrorReporter {
public:
    // The notification-area icon's id and the messages the window handles.
    static constexpr UINT IconId = 57051;

    // Creates the window hidden and runs FormCreate. Dialogs null: the desktop's dialogs.
    explicit TForm1(std::unique_ptr<IConsoleDialogs> Dialogs = nullptr);
    // Runs FormDestroy.
    ~TForm1() override;

    // Logging, from any thread; never waits for the GUI thread.
    void LogStr(const std::string& Str) override;
    void LogError(const std::string& Str, int32_t ErrorNum) override;
    void DisplayErrorMessage(int32_t Error) override;

    // The message box of a failed settings write.
    void ShowWriteError(const std::string& Text) override;

    // Asks "Save your script changes?" when the script editor holds unsaved changes and saves on
    // Yes. A failed save raises.
    void QuerySaveScriptChanges();

    // Hands a pop string to the pop-string processing.
    void ProcessPopString(const std::string& PopString);

    // The window's handle for posted window messages.
    HWND Handle() const { return FHandle.Handle(); }
    // The settings store; null when its creation failed.
    TQVRegistry* QVRegistry() const { return FQVRegistry.get(); }
    TUiLanguage Language() const { return FLanguage; }
    // The log's lines, newest first.
    std::vector<std::string> LogLines() const { return FLog.Lines(); }
    // A copy of the notification-icon record as it stands.
    TNotifyIconData IconData() const;

    // Components.
    QTableWidget* ValueListEditor = nullptr;
    QSplitter* Splitter1 = nullptr; // between LeftPanel and ValueListEditor
    QWidget* LeftPanel = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QSplitter* Splitter2 = nullptr; // between MemoLog and MemoViewScript
    QPlainTextEdit* MemoViewScript = nullptr;

    // Menus.
    QMenu* TrayMenu = nullptr;
    QMenu* MemoPopupMenu = nullptr;
    QMenu* pumEditor = nullptr;

    // Commands. The workbench commands (view, run, save, template, script path, goto line, find,
    // toggle comment, rule-file choice, contact keys, session params) get their handlers from
    // the script workbench.
    QAction* mniOpen = nullptr;
    QAction* mitmExit = nullptr;
    QAction* ActionClose = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionLogToScreen = nullptr;
    QAction* ActionViewValueEditor = nullptr;
    QAction* ActionViewSessionParams = nullptr;
    QAction* ActionViewScript1 = nullptr;
    QAction* ActionViewScript2 = nullptr;
    QAction* ActionViewScript3 = nullptr;
    QAction* ActionRunScript1 = nullptr;
    QAction* ActionSaveScript1 = nullptr;
    QAction* ActionAddTemplate = nullptr;
    QAction* ActionSetScriptPath = nullptr;
    QAction* ActionGotoLine = nullptr;
    QAction* SearchFind1 = nullptr;
    QAction* ActionToggleCommentSelection = nullptr;
    QAction* ActionSelectScriptFileOvex = nullptr;
    QAction* EditCut1 = nullptr;
    QAction* EditCopy1 = nullptr;
    QAction* EditPaste1 = nullptr;
    QAction* EditSelectAll1 = nullptr;
    QAction* EditUndo1 = nullptr;
    QAction* EditDelete1 = nullptr;

protected:
    bool event(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // Window creation and destruction.
    void FormCreate();
    void FormDestroy();
    void CreateComponents();
    void CreateMenus();
    void ConnectCommands();
    void SetCaptions(TUiLanguage Language);
    void SetScriptFileDir(const std::string& Dir);
    void CreateSessionVariables();
    void DestroySessionVariables();
    void StartHttpServer();
    void CreateWebPopMsgHandler();
    void DestroyWebPopMsgHandler();

    // Handlers.
    void wmOurMessage(const TWindowMessageEvent& Message);
    void HandleShutDownMsg();
    void mniOpenClick();
    void ActionCloseExecute();
    void ActionExitExecute();
    void ActionLogToScreenExecute();
    void ApplicationEventsException(const std::string& Message);
    // Connects Action's trigger to Handler; exceptions go to the application exception handler.
    void OnTriggered(QAction* Action, void (TForm1::*Handler)());

    // The standard edit commands act on the text control that has the focus.
    QPlainTextEdit* FocusedTextControl() const;

    // Brings the log's text control up to date with the log; GUI thread.
    void RefreshMemoLog();
    // Writes the script editor's text to FActiveScriptName; raises on failure.
    void SaveScriptFile();

    TWindowHandle FHandle{this};
    std::unique_ptr<IConsoleDialogs> FDialogs;
    TUiLanguage FLanguage = TUiLanguage::English;

    std::string FScriptLanguange = "VBS";
    std::string FScriptFileDir;
    std::string FDefaultScriptFileDir;
    std::string FActiveScriptName;
    bool FSimulatingPop = false;
    std::unique_ptr<TQVRegistry> FQVRegistry;

    // The process-wide session variables that rule scripts see as SessionParams.
    std::unique_ptr<TSessionVariables> SessionVariables;
    // The web pop dispatcher, the pop-string processing that feeds it and the HTTP endpoint that
    // feeds that; FormDestroy takes them down in the reverse order.
    std::unique_ptr<TWebPopMsgHandler> WebPopMsgHandler;
    std::unique_ptr<TPopStringProcessor> FPopStringProcessor;
    std::unique_ptr<TPopHttpServer> IdHTTPServer1;

    // The log: lines and switch under the model's own lock. A change asks the GUI thread to
    // refresh MemoLog once; FLogRefreshPending keeps further requests from piling up.
    TLogModel FLog;
    std::atomic<bool> FLogRefreshPending{false};

    // The notification-icon record, also changed by DisplayErrorMessage from any thread.
    mutable std::mutex FIconLock;
    TNotifyIconData FiCondata GUARDED_BY(FIconLock);
    bool FIconAdded = false; // GUI thread only
};
