#include "ConsoleFixture.h"
#include "console/QVCaptions.h"
#include "workbench/QVFindDialog.h"
#include "workbench/QVScriptEditor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

class SwedishConsoleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitConsoleTestApp("sv_SE.UTF-8"); }
    void SetUp() override { FConsole = std::make_unique<TConsoleUnderTest>(); }
    void TearDown() override { FConsole.reset(); }
    TForm1& Form() { return *FConsole->Form; }
    std::unique_ptr<TConsoleUnderTest> FConsole;
};

TEST_F(SwedishConsoleTest, CaptionsAreSwedishAndTheGridKeepsItsTitles) {
    EXPECT_EQ(Form().Language(), TUiLanguage::Swedish);
    EXPECT_EQ(Form().mniOpen->text(), QStringLiteral("Öppna"));
    EXPECT_EQ(Form().mitmExit->text(), QStringLiteral("Avsluta"));
    for (const auto& caption : CommandCaptions()) {
        auto* action = Form().findChild<QAction*>(caption.Name);
        ASSERT_NE(action, nullptr) << caption.Name;
        EXPECT_EQ(action->text().toStdString(), caption.Swedish) << caption.Name;
    }
    EXPECT_EQ(Form().ValueListEditor->horizontalHeaderItem(0)->text(), QStringLiteral("Nyckel"));
    EXPECT_EQ(Form().ValueListEditor->horizontalHeaderItem(1)->text(), QStringLiteral("Värde"));
    // Log texts stay English.
    EXPECT_EQ(LogTexts(Form())[0], HttpStartedText());
    EXPECT_EQ(LogTexts(Form())[1], "Form created!!");
}

TEST_F(SwedishConsoleTest, SwedishBalloonAndTexts) {
    Form().DisplayErrorMessage(18001);
    const auto calls = FConsole->Tray->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(FieldText(calls[1].Data.szInfo),
              QStringLiteral("Screenpop misslyckades. Regelfil kan inte hittas. (18001)"));
    EXPECT_EQ(FieldText(calls[1].Data.szInfoTitle), QStringLiteral("Quorvel Screenpop"));
    EXPECT_STREQ(MessageTexts().NotLocal,
                 "Försök att utföra pop initierades från annan än den lokala datorn.");

    // The save question is Swedish too.
    Form().MemoViewScript->setText("x = 1");
    Form().QuerySaveScriptChanges();
    ASSERT_EQ(FConsole->Dialogs->Questions.size(), 1u);
    EXPECT_EQ(FConsole->Dialogs->Questions[0], QStringLiteral("Spara dina skriptändringar?"));
}

TEST_F(SwedishConsoleTest, LayoutShowsEverythingUnclipped) {
    TForm1& form = Form();
    form.ValueListEditor->show();
    form.MemoViewScript->show();
    form.MemoViewScript->setText("'VBScript mall\nfunction ScreenPop()\nend function");
    form.show();
    QCoreApplication::processEvents();
    ExpectNothingClipped(form);
    if (const char* dir = std::getenv("QVSP_SCREENSHOT_DIR")) {
        EXPECT_TRUE(form.grab().save(QString::fromUtf8(dir) + "/console_sv.png"));
        form.MemoPopupMenu->popup(form.mapToGlobal(QPoint(40, 40)));
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.MemoPopupMenu->grab().save(QString::fromUtf8(dir) + "/menu_sv.png"));
        form.MemoPopupMenu->hide();
    }
}

// The toolkit's stock dialogs follow the console's language: message box buttons, the text
// controls' menus, the file dialog and the find dialog.
TEST_F(SwedishConsoleTest, StockDialogsAreSwedish) {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel |
                           QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nej");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Avbryt");
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "OK");

    QLineEdit line;
    std::unique_ptr<QMenu> menu(line.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            entries.append(action->text().section('\t', 0, 0));
        }
    }
    EXPECT_TRUE(entries.contains("&Ångra")) << entries.join('|').toStdString();
    EXPECT_TRUE(entries.contains("Klistra &in")) << entries.join('|').toStdString();

    QFileDialog files(nullptr, QString(), QString(), "Visual Basic Script (*.vbs)");
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = files.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), "Leta i:");
    const auto buttons = files.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "Avbryt");

    TFindDialog find(nullptr);
    EXPECT_EQ(find.windowTitle(), "Sök");
}

} // namespace
