#include "platform/automation/MessageBoxQuestion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char arg0[] = "test_exit_question_gui";
char* argv[] = {arg0, nullptr};

struct TShown {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
    Qt::WindowModality Modality = Qt::NonModal;
};

// Answers the next message box with Button once it shows, recording what it showed.
void AnswerNextBox(TShown& Shown, QMessageBox::StandardButton Button) {
    QTimer::singleShot(0, [&Shown, Button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            AnswerNextBox(Shown, Button);
            return;
        }
        Shown.Title = box->windowTitle();
        Shown.Text = box->text();
        Shown.Icon = box->icon();
        Shown.Buttons = box->standardButtons();
        Shown.Default = box->standardButton(box->defaultButton());
        Shown.Modality = box->windowModality();
        box->button(Button)->click();
    });
}

TEST(TMessageBoxExitQuestion, AsksWithAWarningWhoseDefaultIsNo) {
    // The desktop's folders are temporary ones, never the user's.
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", xdg.filePath("etc").toUtf8());
    qputenv("XDG_RUNTIME_DIR", xdg.path().toUtf8());
    QApplication app(argc, argv);
    TMessageBoxExitQuestion question;

    TShown shown;
    AnswerNextBox(shown, QMessageBox::No);
    EXPECT_FALSE(question.AskYesNo(ServerWarningCaption(), ServerWarningText()));
    EXPECT_EQ(shown.Title, "COM Server Warning");
    EXPECT_TRUE(shown.Text.startsWith("There are still active COM objects"));
    EXPECT_TRUE(shown.Text.contains("fail.\n\nAre you sure")) << "CR LF shown as line breaks";
    EXPECT_EQ(shown.Icon, QMessageBox::Warning);
    EXPECT_EQ(shown.Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(shown.Default, QMessageBox::No);
    EXPECT_EQ(shown.Modality, Qt::ApplicationModal);

    AnswerNextBox(shown, QMessageBox::Yes);
    EXPECT_TRUE(question.AskYesNo(ServerWarningCaption(), ServerWarningText()));
}

} // namespace
