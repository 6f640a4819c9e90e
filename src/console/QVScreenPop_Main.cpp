#include "console/QVScreenPop_Main.h"

#include "app/QVCommandLineParamsU.h"
#include "console/QVApplication.h"
#include "console/QVUserLocale.h"
#include "util/rsFileVersion.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <stdexcept>

namespace {

// The application title: the executable's file name up to its first ".", its first character
// unchanged and the others in lower case.
QString ApplicationTitle() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    name = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
    return name.left(1) + name.mid(1).toLower();
}

} // namespace

TForm1::TForm1(std::unique_ptr<IConsoleDialogs> Dialogs)
    : FDialogs(Dialogs ? std::move(Dialogs) : MakeDesktopDialogs())
    , FLog([this] {
        if (!FLogRefreshPending.exchange(true)) {
            QMetaObject::invokeMethod(
                this, [this] { RefreshMemoLog(); }, Qt::QueuedConnection);
        }
    }) {
    CreateComponents();
    CreateMenus();
    ConnectCommands();
    ConnectWorkbenchCommands();
    QVLog::SetLog(this);
    SetPopConsole(this);
    // A failed step ends the creation; the window stays, as the program goes on without the
    // steps that did not run.
    RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    FormDestroy();
    SetPopConsole(nullptr);
    ScriptControl.reset();
    // From here on, entries from other threads go nowhere; calls in progress are waited for.
    QVLog::SetLog(nullptr);
    SetApplicationExceptionHandler({});
}

void TForm1::FormCreate() {
    // No script host yet: the pop object creates it.

    // The settings store, read from the current user's hive. Without it the window is still
    // made in full: the steps that need the store report its absence themselves.
    try {
        FQVRegistry = std::make_unique<TQVRegistry>(this);
        FQVRegistry->SetRootKeyRead(HKEY_CURRENT_USER);
    } catch (const std::exception& e) {
        FQVRegistry.reset();
        LogStr(e.what());
    }

    // The language of the captions and texts, chosen once.
    FLanguage = UserUiLanguage();
    SetCaptions(FLanguage);
    SetMessageTextsLanguage(FLanguage);
    FLog.SetTimeSeparator(LocaleTimeSeparator());

    FDefaultScriptFileDir.clear();

    // The program's folder becomes the current directory; the first log entry says which.
    const QString programDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(programDir);
    LogStr(QDir::currentPath().toStdString());

    TrsFileVersion version;
    version.GetFileVersion(QCoreApplication::applicationFilePath().toStdString());
    setWindowTitle(QStringLiteral("%1 %2.%3.%4.%5")
                       .arg(ApplicationTitle())
                       .arg(version.Major())
                       .arg(version.Minor())
                       .arg(version.Release())
                       .arg(version.Build()));

    {
        TMutexLock lock(FIconLock);
        FiCondata = TNotifyIconData{};
        FiCondata.Wnd = Handle();
        FiCondata.uID = IconId;
        FiCondata.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        FiCondata.uCallbackMessage = WM_ICONNOTIFY;
        FiCondata.hIcon = windowIcon();
        StrPLCopy(FiCondata.szTip, windowTitle());
        FIconAdded = Shell_NotifyIcon(NIM_ADD, FiCondata);
    }

    LogStr("Form created!!");

    FScriptLanguange = "VBS";
    FActiveScriptName.clear();
    FSimulatingPop = false;

    ValueListEditor->setVisible(ActionViewValueEditor->isChecked());
    Splitter1->handle(1)->setVisible(ValueListEditor->isVisible());

    SetScriptFileDir(programDir.toStdString());

    MemoViewScript->setVisible(false);
    Splitter2->handle(1)->setVisible(false);

    CreateSessionVariables();

    SetApplicationExceptionHandler(
        [this](const std::string& Message) { ApplicationEventsException(Message); });

    // The dispatcher comes before the endpoint, so that no request can arrive before there is a
    // dispatcher to take it.
    CreateWebPopMsgHandler();
    StartHttpServer();

    const std::string pop = GetCommandLinePop();
    if (!pop.empty()) {
        ProcessPopString(pop);
    }
}

void TForm1::FormDestroy() {
    // The endpoint stops (waiting for requests in progress) before the dispatcher goes, so no
    // request ever reaches a destroyed dispatcher.
    if (IdHTTPServer1) {
        IdHTTPServer1->Stop();
    }
    IdHTTPServer1.reset();
    FPopStringProcessor.reset();
    DestroyWebPopMsgHandler();
    if (FIconAdded) {
        TMutexLock lock(FIconLock);
        Shell_NotifyIcon(NIM_DELETE, FiCondata);
        FIconAdded = false;
    }
    DestroySessionVariables();
}

void TForm1::CreateSessionVariables() {
    SessionVariables = std::make_unique<TSessionVariables>();
    SetSessionVariables(SessionVariables.get());
}

void TForm1::DestroySessionVariables() {
    SetSessionVariables(nullptr);
    SessionVariables.reset();
}

void TForm1::CreateWebPopMsgHandler() {
    // Each new popper reads the rule file from the settings store when its thread starts.
    WebPopMsgHandler = std::make_unique<TWebPopMsgHandler>(Handle(), [this] {
        return FQVRegistry ? FQVRegistry->ScreenPopConfigFile() : std::string();
    });
    FPopStringProcessor = std::make_unique<TPopStringProcessor>(*WebPopMsgHandler, Handle());
}

void TForm1::DestroyWebPopMsgHandler() {
    WebPopMsgHandler.reset();
}

void TForm1::StartHttpServer() {
    IdHTTPServer1 = std::make_unique<TPopHttpServer>(
        [this](const std::string& PopString) { FPopStringProcessor->ProcessPopString(PopString); });
    IdHTTPServer1->Start([this] {
        if (!FQVRegistry) {
            throw std::runtime_error("No settings store");
        }
        return FQVRegistry->ScreenPopPort();
    });
}

void TForm1::ProcessPopString(const std::string& PopString) {
    if (FPopStringProcessor) {
        FPopStringProcessor->ProcessPopString(PopString);
    }
}

bool TForm1::event(QEvent* Event) {
    if (Event->type() != TWindowMessageEvent::EventType()) {
        return QMainWindow::event(Event);
    }
    const auto& message = static_cast<const TWindowMessageEvent&>(*Event);
    RunGuarded([&] {
        switch (message.Msg) {
        case WM_ICONNOTIFY:
            wmOurMessage(message);
            break;
        case WM_SHUTDOWN:
            HandleShutDownMsg();
            break;
        default:
            // Other messages (1137 from the GUI queue among them) have no handler here.
            break;
        }
    });
    return true;
}

void TForm1::wmOurMessage(const TWindowMessageEvent& Message) {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    switch (Message.LParam) {
    case WM_LBUTTONDBLCLK:
        show();
        raise();
        activateWindow();
        break;
    case WM_RBUTTONUP:
        activateWindow();
        TrayMenu->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void TForm1::HandleShutDownMsg() {
    TerminateApplication();
}

void TForm1::closeEvent(QCloseEvent* Event) {
    Event->ignore();
    hide();
}

void TForm1::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (FMemoLogStale) {
        RefreshMemoLog();
    }
}

void TForm1::mniOpenClick() {
    show();
}

void TForm1::ActionCloseExecute() {
    close();
}

void TForm1::ActionExitExecute() {
    QuerySaveScriptChanges();
    TerminateApplication();
}

void TForm1::ShowWriteError(const std::string& Text) {
    // A message box belongs to the GUI thread; from another thread it is shown there later.
    const QString text = QString::fromStdString(Text);
    if (QThread::currentThread() == thread()) {
        FDialogs->ShowMessage(this, text);
    } else {
        QMetaObject::invokeMethod(
            this, [this, text] { FDialogs->ShowMessage(this, text); }, Qt::QueuedConnection);
    }
}
