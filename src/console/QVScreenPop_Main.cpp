#include "console/QVScreenPop_Main.h"

#include "console/QVToolkitTranslations.h"
#include "console/QVUserLocale.h"
#include "platform/desktop/QVApplication.h"
#include "util/rsFileVersion.h"
#include "workbench/QVScriptEditor.h"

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

namespace {

// The application title: the executable's file name up to its first ".", its first character
// unchanged and the others in lower case.
QString ApplicationTitle() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    name = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
    return name.left(1) + name.mid(1).toLower();
}

} // namespace

TForm1::TForm1(TPopPipeline& Pipeline, std::unique_ptr<IConsoleDialogs> Dialogs)
    : FDialogs(Dialogs ? std::move(Dialogs) : MakeDesktopDialogs())
    , FPipeline(Pipeline)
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
    // The history changes on the pop road's threads; its window follows on this one.
    FPipeline.History().SetOnChanged([this] {
        if (!FHistoryRefreshPending.exchange(true)) {
            QMetaObject::invokeMethod(
                this, [this] { RefreshPopHistoryView(); }, Qt::QueuedConnection);
        }
    });
    QVLog::SetLog(this);
    SetPopConsole(this);
    // A failed step ends the creation; the window stays, as the program goes on without the
    // steps that did not run.
    RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    FormDestroy();
    // The road has stopped: only this thread changes the history from here on.
    FPipeline.History().SetOnChanged({});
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
        FPipeline.OpenSettings(this);
    } catch (const std::exception& e) {
        LogStr(e.what());
    }

    // The language of the captions and texts, chosen once.
    FLanguage = UserUiLanguage();
    SetCaptions(FLanguage);
    SetMessageTextsLanguage(FLanguage);
    InstallToolkitTranslations(FLanguage);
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

    SetApplicationExceptionHandler(
        [this](const std::string& Message) { ApplicationEventsException(Message); });

    // The pop road: session store, dispatcher, pop-string processing, HTTP endpoint, and the
    // command-line pop. A terminate command asks this window to end the application.
    const HWND handle = Handle();
    FPipeline.Start({handle, [handle] { PostMessage(handle, WM_SHUTDOWN, 1, 0); }});
}

void TForm1::FormDestroy() {
    FPipeline.Stop();
    if (FIconAdded) {
        TMutexLock lock(FIconLock);
        Shell_NotifyIcon(NIM_DELETE, FiCondata);
        FIconAdded = false;
    }
}

void TForm1::ShowConsole() {
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

std::unique_ptr<IPipelineView> CreatePipelineView(TPopPipeline& Pipeline) {
    return std::make_unique<TForm1>(Pipeline);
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
    if (Message.LParam == LPARAM(NIN_BALLOONUSERCLICK)) {
        NoticeClicked();
        return;
    }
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
