#include "ConsoleFixture.h"
#include "app/QVCommandLineParamsU.h"
#include "console/QVCaptions.h"
#include "console/QVUserLocale.h"
#include "platform/desktop/QVApplication.h"
#include "workbench/QVScriptEditor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitConsoleTestApp("en_US.UTF-8"); }
    void SetUp() override { FConsole = std::make_unique<TConsoleUnderTest>(); }
    void TearDown() override { FConsole.reset(); }

    TForm1& Form() { return *FConsole->Form; }
    void Post(UINT Msg, LPARAM LParam = 0) {
        ASSERT_TRUE(PostMessage(Form().Handle(), Msg, TForm1::IconId, LParam));
    }

    std::unique_ptr<TConsoleUnderTest> FConsole;
};

std::vector<std::string> MenuEntries(const QMenu* Menu) {
    std::vector<std::string> entries;
    for (const QAction* action : Menu->actions()) {
        if (action->isSeparator()) {
            entries.push_back("-");
        } else if (action->menu() != nullptr) {
            entries.push_back("[" + action->text().toStdString() + "]");
        } else {
            entries.push_back(action->objectName().toStdString());
        }
    }
    return entries;
}

TEST_F(ConsoleTest, CreationLogsFolderThenFormCreatedAndAddsTheIconHidden) {
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    const std::vector<std::string> expected{
        HttpStartedText(), "Form created!!",
        QDir(QString::fromStdString(dir)).canonicalPath().toStdString()};
    EXPECT_EQ(LogTexts(Form()), expected);
    EXPECT_EQ(QDir::currentPath(), QDir(QString::fromStdString(dir)).canonicalPath());
    EXPECT_FALSE(Form().isVisible());

    // The test executable carries no version block: the caption ends in 0.0.0.0.
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("test_console 0.0.0.0"));

    const auto calls = FConsole->Tray->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Message, NIM_ADD);
    const TNotifyIconData& icon = calls[0].Data;
    EXPECT_EQ(icon.Wnd, Form().Handle());
    EXPECT_EQ(icon.uID, 57051u);
    EXPECT_EQ(icon.uFlags, 7u);
    EXPECT_EQ(icon.uCallbackMessage, 1025u);
    EXPECT_FALSE(icon.hIcon.isNull());
    EXPECT_EQ(FieldText(icon.szTip), Form().windowTitle());

    // The log's text control is filled only once the window is shown, then with the same lines.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form().MemoLog->toPlainText(), "");
    Form().show();
    const auto lines = Form().LogLines();
    ASSERT_EQ(lines.size(), CreationLogLines);
    EXPECT_EQ(Form().MemoLog->toPlainText().toStdString(),
              lines[0] + "\n" + lines[1] + "\n" + lines[2]);
    Form().hide();

    // Hidden at creation: the script editor, the key/value editor and their splitters.
    EXPECT_TRUE(Form().MemoViewScript->isHidden());
    EXPECT_TRUE(Form().ValueListEditor->isHidden());
    EXPECT_TRUE(Form().Splitter2->handle(1)->isHidden());
    EXPECT_TRUE(Form().Splitter1->handle(1)->isHidden());
    EXPECT_TRUE(Form().ActionLogToScreen->isChecked());
    EXPECT_FALSE(Form().ActionViewValueEditor->isChecked());
    ASSERT_NE(Form().QVRegistry(), nullptr);
    EXPECT_EQ(Form().QVRegistry()->ScreenPopPort(), TestPort());
}

// A first instance started with an argument without the prefix (an automation start switch,
// say) logs 18012 at the end of its creation, and otherwise starts normally.
TEST_F(ConsoleTest, CommandLineErrorOfTheFirstInstanceIsLoggedAtCreation) {
    const char* argv[] = {"qvscreenpop", "-Embedding"};
    SetCommandLineArguments(2, argv);
    FConsole.reset();
    FConsole = std::make_unique<TConsoleUnderTest>();
    SetCommandLineArguments(1, argv);
    const std::vector<std::string> expected{
        "Quorvel Screenpop was called with invalid parameters: -Embedding (18012)",
        HttpStartedText(), "Form created!!"};
    const auto texts = LogTexts(Form());
    ASSERT_EQ(texts.size(), CreationLogLines + 1);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), expected);
}

TEST_F(ConsoleTest, DestructionRemovesTheIcon) {
    const HWND handle = Form().Handle();
    FConsole->Form.reset();
    const auto calls = FConsole->Tray->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Message, NIM_DELETE);
    EXPECT_EQ(calls[1].Data.Wnd, handle);
    EXPECT_EQ(calls[1].Data.uID, 57051u);
}

TEST_F(ConsoleTest, EnglishCaptionsShortcutsAndMenus) {
    EXPECT_EQ(Form().Language(), TUiLanguage::English);
    for (const auto& caption : CommandCaptions()) {
        auto* action = Form().findChild<QAction*>(caption.Name);
        ASSERT_NE(action, nullptr) << caption.Name;
        EXPECT_EQ(action->text().toStdString(), caption.English) << caption.Name;
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(caption.Shortcut)))
            << caption.Name;
    }
    EXPECT_EQ(Form().ValueListEditor->horizontalHeaderItem(0)->text(), QStringLiteral("Nyckel"));
    EXPECT_EQ(Form().ValueListEditor->horizontalHeaderItem(1)->text(), QStringLiteral("Värde"));
    EXPECT_EQ(Form().ValueListEditor->rowCount(), 1);
    EXPECT_EQ(Form().ValueListEditor->item(0, 0)->text(), QStringLiteral("contactID"));
    EXPECT_EQ(Form().ValueListEditor->item(0, 1)->text(), QStringLiteral("1234567890"));

    using V = std::vector<std::string>;
    EXPECT_EQ(MenuEntries(Form().TrayMenu), (V{"mniOpen", "-", "mitmExit"}));
    EXPECT_EQ(MenuEntries(Form().MemoPopupMenu),
              (V{"ActionClose", "-", "EditCopy1", "EditSelectAll1", "-", "[Debug]",
                 "ActionSelectScriptFileOvex", "-", "ActionExit"}));
    // The editor's menu: the entries of the window's design in their order, with the edit
    // commands Undo, Redo, Cut and Paste added among them.
    const V editorEntries = MenuEntries(Form().pumEditor);
    EXPECT_EQ(editorEntries, (V{"ActionRunScript1",
                                "ActionSaveScript1",
                                "[Debug]",
                                "ActionAddTemplate",
                                "ActionSetScriptPath",
                                "-",
                                "ActionClose",
                                "-",
                                "EditUndo1",
                                "EditRedo1",
                                "-",
                                "EditSelectAll1",
                                "EditCut1",
                                "EditCopy1",
                                "EditPaste1",
                                "SearchFind1",
                                "ActionGotoLine",
                                "ActionToggleCommentSelection",
                                "-",
                                "ActionExit"}));
    const V designed{"ActionRunScript1",
                     "ActionSaveScript1",
                     "[Debug]",
                     "ActionAddTemplate",
                     "ActionSetScriptPath",
                     "-",
                     "ActionClose",
                     "-",
                     "EditSelectAll1",
                     "EditCopy1",
                     "SearchFind1",
                     "ActionGotoLine",
                     "ActionToggleCommentSelection",
                     "-",
                     "ActionExit"};
    auto next = editorEntries.begin();
    for (const std::string& entry : designed) {
        next = std::find(next, editorEntries.end(), entry);
        ASSERT_NE(next, editorEntries.end()) << entry << " missing or out of order";
        ++next;
    }
    for (QMenu* parent : {Form().MemoPopupMenu, Form().pumEditor}) {
        QMenu* debug = nullptr;
        for (QAction* action : parent->actions()) {
            if (action->menu() != nullptr) {
                debug = action->menu();
            }
        }
        ASSERT_NE(debug, nullptr);
        // The designed entries, with the pop history after View script.
        EXPECT_EQ(MenuEntries(debug),
                  (V{"ActionViewSessionParams", "ActionViewValueEditor", "ActionLogToScreen",
                     "ActionViewScript3", "ActionViewPopHistory", "[Visa]"}));
        QAction* visa = debug->actions().back();
        EXPECT_FALSE(visa->isVisible());
        EXPECT_FALSE(visa->isEnabled());
        EXPECT_EQ(MenuEntries(visa->menu()), (V{"ActionViewScript1", "ActionViewScript2"}));
    }
    EXPECT_FALSE(Form().ActionSetScriptPath->isVisible());
    EXPECT_FALSE(Form().ActionSetScriptPath->isEnabled());
}

// Icon events while the window is hidden: a double click shows it, a right click opens the tray
// menu and leaves it hidden, anything else does nothing. The GUI queue's 1137 has no handler.
TEST_F(ConsoleTest, IconEventsWhileHidden) {
    const struct {
        UINT Msg;
        LPARAM Mouse;
        bool Visible;
        bool Menu;
    } cases[] = {
        {1025, 515, true, false},  {1025, 517, false, true},  {1025, 512, false, false},
        {1025, 514, false, false}, {1137, 515, false, false},
    };
    for (const auto& c : cases) {
        Form().hide();
        Form().TrayMenu->hide();
        const auto before = Form().LogLines();
        Post(c.Msg, c.Mouse);
        QCoreApplication::processEvents();
        EXPECT_EQ(Form().isVisible(), c.Visible) << c.Msg << "/" << c.Mouse;
        EXPECT_EQ(Form().TrayMenu->isVisible(), c.Menu) << c.Msg << "/" << c.Mouse;
        EXPECT_EQ(Form().LogLines(), before);
    }
    Form().TrayMenu->hide();
}

TEST_F(ConsoleTest, RightClickWhileVisibleOpensNoMenu) {
    Form().show();
    Post(1025, 517);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form().isVisible());
    EXPECT_FALSE(Form().TrayMenu->isVisible());
}

TEST_F(ConsoleTest, ClosingHidesAndTheIconShowsItAgainWithTheLogUnchanged) {
    Form().show();
    const auto before = Form().LogLines();
    EXPECT_FALSE(Form().close());
    EXPECT_FALSE(Form().isVisible());
    Form().show();
    Form().ActionClose->trigger();
    EXPECT_FALSE(Form().isVisible());
    Post(1025, 515);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(Form().LogLines(), before);
    Form().hide();
    Form().mniOpen->trigger();
    EXPECT_TRUE(Form().isVisible());
}

TEST_F(ConsoleTest, ShutdownMessageEndsTheLoopWithoutTheSaveQuestion) {
    Form().MemoViewScript->setText("x = 1");
    Post(1026);
    EXPECT_EQ(RunGuiLoop(5000), 0);
    EXPECT_TRUE(FConsole->Dialogs->Questions.empty());
}

TEST_F(ConsoleTest, ExitAsksOnlyWhenTheScriptIsModified) {
    QTimer::singleShot(0, Form().mitmExit, &QAction::trigger);
    EXPECT_EQ(RunGuiLoop(5000), 0);
    EXPECT_TRUE(FConsole->Dialogs->Questions.empty());

    // Modified, answered No: asked once, and the program ends all the same.
    Form().MemoViewScript->setText("x = 1");
    FConsole->Dialogs->Answer = false;
    QTimer::singleShot(0, Form().ActionExit, &QAction::trigger);
    EXPECT_EQ(RunGuiLoop(5000), 0);
    ASSERT_EQ(FConsole->Dialogs->Questions.size(), 1u);
    EXPECT_EQ(FConsole->Dialogs->Questions[0], QStringLiteral("Save your script changes?"));
}

// Yes with no file to save to: the failed save reaches the application exception handler,
// which logs it even while logging is off, and the program does not end.
TEST_F(ConsoleTest, FailedSaveOnExitIsLoggedAndTheProgramGoesOn) {
    Form().MemoViewScript->setText("x = 1");
    FConsole->Dialogs->Answer = true;
    Form().ActionLogToScreen->trigger();
    ASSERT_FALSE(Form().ActionLogToScreen->isChecked());
    QTimer::singleShot(0, Form().ActionExit, &QAction::trigger);
    EXPECT_EQ(RunGuiLoop(500), 99);
    const auto texts = LogTexts(Form());
    ASSERT_EQ(texts.size(), CreationLogLines + 1);
    EXPECT_EQ(texts[0].rfind("Cannot create file \"\".", 0), 0u) << texts[0];
    EXPECT_FALSE(Form().ActionLogToScreen->isChecked());
    EXPECT_TRUE(Form().MemoViewScript->isModified());
}

TEST_F(ConsoleTest, LogSwitchDropsEntriesWhileOff) {
    Form().ActionLogToScreen->trigger();
    Form().LogStr("dropped");
    Form().LogError("dropped too", 18014);
    EXPECT_EQ(Form().LogLines().size(), CreationLogLines);
    Form().ActionLogToScreen->trigger();
    Form().LogError("kept", 18014);
    Form().LogError("no number", 0);
    const auto texts = LogTexts(Form());
    EXPECT_EQ(texts[0], "no number");
    EXPECT_EQ(texts[1], "kept (18014)");
}

TEST_F(ConsoleTest, ExceptionFromAnEventHandlerIsLoggedAndTheLoopGoesOn) {
    class TThrower : public QObject {
    public:
        bool event(QEvent* Event) override {
            if (Event->type() == QEvent::User) {
                throw std::runtime_error("thrown in a handler");
            }
            return QObject::event(Event);
        }
    } thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(LogTexts(Form())[0], "thrown in a handler");
}

TEST_F(ConsoleTest, BalloonFieldsAndOrderFromAnotherThread) {
    std::thread worker([this] {
        Form().DisplayErrorMessage(18009);
        QVLog::DisplayErrorMessage(0);
    });
    worker.join();
    QCoreApplication::processEvents();
    const auto calls = FConsole->Tray->Calls();
    ASSERT_EQ(calls.size(), 3u);
    const std::pair<int, QString> expected[] = {
        {1, QStringLiteral("Screenpop failed. No rulefile has been configured. (18009)")},
        {2, QStringLiteral("Screenpop failed.")},
    };
    for (const auto& [index, text] : expected) {
        const TTrayCall& call = calls[size_t(index)];
        EXPECT_EQ(call.Message, NIM_MODIFY);
        EXPECT_EQ(FieldText(call.Data.szInfo), text);
        EXPECT_EQ(FieldText(call.Data.szInfoTitle), QStringLiteral("Quorvel Screenpop"));
        EXPECT_EQ(call.Data.dwInfoFlags, NIIF_INFO);
        EXPECT_EQ(call.Data.uTimeout, 6000u);
        EXPECT_EQ(call.Data.uFlags, NIF_INFO);
        EXPECT_EQ(call.Data.uID, 57051u);
        // The tip is left as it was.
        EXPECT_EQ(FieldText(call.Data.szTip), Form().windowTitle());
    }
    // DisplayErrorMessage does not log.
    EXPECT_EQ(Form().LogLines().size(), CreationLogLines);
}

TEST(NotifyIconFields, TextsAreCutToTheFieldLimits) {
    TNotifyIconData data;
    StrPLCopy(data.szInfo, QString(300, 'x'));
    EXPECT_EQ(FieldText(data.szInfo), QString(255, 'x'));
    StrPLCopy(data.szInfoTitle, QString(70, 'y'));
    EXPECT_EQ(FieldText(data.szInfoTitle).size(), 63);
    StrPLCopy(data.szTip, QString(127, 'z'));
    EXPECT_EQ(FieldText(data.szTip).size(), 127);
    // A character of two UTF-16 units that does not fit whole is left out.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    StrPLCopy(data.szTip, QString(126, 'z') + emoji);
    EXPECT_EQ(FieldText(data.szTip), QString(126, 'z'));
    StrPLCopy(data.szTip, QString(125, 'z') + emoji);
    EXPECT_EQ(FieldText(data.szTip), QString(125, 'z') + emoji);
}

TEST(NotifyIconFields, ActivationReasonsGiveMouseMessages) {
    EXPECT_EQ(TrayMouseMessage(QSystemTrayIcon::DoubleClick), 515u);
    EXPECT_EQ(TrayMouseMessage(QSystemTrayIcon::Context), 517u);
    EXPECT_EQ(TrayMouseMessage(QSystemTrayIcon::Trigger), 514u);
    EXPECT_EQ(TrayMouseMessage(QSystemTrayIcon::Unknown), 0u);
}

TEST(UserLocale, TimeSeparatorOfFormat) {
    const std::pair<std::string, std::string> cases[] = {
        {"HH:mm", ":"},     {"h:mm AP", ":"}, {"H.mm", "."},
        {"HH 'h' mm", ":"}, {"mm", ":"},      {"HH", ":"},
    };
    for (const auto& [format, separator] : cases) {
        EXPECT_EQ(TimeSeparatorOfFormat(format), separator) << format;
    }
}

// Eight threads log through the program's log at once; the shown window's text control ends up
// with every entry, in the model's order.
TEST_F(ConsoleTest, LoggingFromEightThreadsReachesTheTextControl) {
    Form().show();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 40; ++i) {
                QVLog::LogError("thread " + std::to_string(t) + " entry " + std::to_string(i), t);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    QCoreApplication::processEvents();
    const auto lines = Form().LogLines();
    ASSERT_EQ(lines.size(), CreationLogLines + 8 * 40);
    QStringList joined;
    for (const auto& line : lines) {
        joined << QString::fromStdString(line);
    }
    EXPECT_EQ(Form().MemoLog->toPlainText(), joined.join('\n'));
}

// English needs no translations: the stock buttons keep the toolkit's texts.
TEST_F(ConsoleTest, StockButtonsStayEnglish) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Yes");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&No");
}

// With the key/value editor shown, a long log entry wraps instead of running past the log's
// edge, and a long value in the grid stays on one line, elided in the middle, with the whole
// value as its tooltip.
TEST_F(ConsoleTest, LongLogEntriesAndValuesStayWhole) {
    TForm1& form = Form();
    form.ActionViewValueEditor->trigger();
    const std::string longEntry(300, 'x');
    form.LogStr("Parameters received: " + longEntry);
    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    form.AppendMirroredKeyValue("screenPopHash", hash.toStdString());
    form.AppendMirroredKeyValue("createTime", "2026-12-12 10:00:00");
    form.show();
    QCoreApplication::processEvents();

    const QTextBlock entry = form.MemoLog->document()->firstBlock();
    ASSERT_TRUE(entry.text().endsWith(QString::fromStdString(longEntry)));
    EXPECT_GT(entry.layout()->lineCount(), 1);
    EXPECT_EQ(form.MemoLog->horizontalScrollBar()->maximum(), 0);

    QTableWidget* grid = form.ValueListEditor;
    const int hashRow = grid->rowCount() - 2;
    ASSERT_EQ(grid->item(hashRow, 1)->text(), hash);
    const QRect cell = grid->visualItemRect(grid->item(hashRow, 1));
    // One line per value: a wrapped date would lose its second line to the row's height.
    EXPECT_FALSE(grid->wordWrap());
    EXPECT_EQ(grid->textElideMode(), Qt::ElideMiddle);
    QHelpEvent tip(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(grid->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), hash);
    form.hide();
}

TEST_F(ConsoleTest, LayoutAtItsDesignedSizeShowsEverythingUnclipped) {
    TForm1& form = Form();
    form.ValueListEditor->show();
    form.MemoViewScript->show();
    form.MemoViewScript->setText("function ScreenPop()\n  ' rule\nend function");
    form.LogError("Pop (ring) failed: Error 'Object required'", 18005);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(721, 628));
    EXPECT_EQ(form.Splitter2->handleWidth(), 3);
    ExpectNothingClipped(form);
    if (const char* dir = std::getenv("QVSP_SCREENSHOT_DIR")) {
        EXPECT_TRUE(form.grab().save(QString::fromUtf8(dir) + "/console_en.png"));
    }
}

} // namespace
