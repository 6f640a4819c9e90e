// The workbench's texts with the Swedish user interface.
#include "WorkbenchFixture.h"
#include "console/QVPopHistoryView.h"
#include "workbench/QVScriptEditor.h"

#include <QAction>
#include <QTableWidget>

namespace {

class WorkbenchSvTest : public WorkbenchTest {
protected:
    // The application in Swedish first; the rest of the set-up then finds it made.
    static void SetUpTestSuite() {
        InitConsoleTestApp("sv_SE.UTF-8");
        WorkbenchTest::SetUpTestSuite();
    }
};

// Opening a second file while the first has unsaved edits brings up the save question, so exactly
// one question is expected.
TEST_F(WorkbenchSvTest, SaveQuestionAndGotoLineTitleAreSwedish) {
    View(WriteFile("a.vbs", "x\r\n"));
    // Appending text marks a.vbs as changed; without it, opening b.vbs would ask nothing.
    Form().MemoViewScript->append("\ny");
    View(WriteFile("b.vbs", "z\r\n"));
    ASSERT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_EQ(Dialogs().Questions[0], QStringLiteral("Spara dina skriptändringar?"));

    Form().ActionGotoLine->trigger();
    ASSERT_EQ(Dialogs().InputQueries.size(), 1u);
    // The first text of the first input query is checked.
    EXPECT_EQ(Dialogs().InputQueries[0][0], QStringLiteral("Gå till rad ..."));
}

// Saving a rule that does not compile asks in Swedish.
TEST_F(WorkbenchSvTest, CompileQuestionIsSwedish) {
    View(WriteFile("r.vbs", "x = 1\r\n"));
    // An If with no End If makes the saved rule fail to compile.
    Form().MemoViewScript->setText("If x Then");
    Form().ActionSaveScript1->trigger();
    ASSERT_EQ(Dialogs().Questions.size(), 1u);
    // The compiler's message between the fixed Swedish prefix and suffix is not compared.
    EXPECT_TRUE(Dialogs().Questions[0].startsWith("Regeln går inte att kompilera:"))
        << Dialogs().Questions[0].toStdString();
    EXPECT_TRUE(Dialogs().Questions[0].endsWith("Spara den ändå?"));
}

// The editor's marked error and the pop history's window in Swedish.
TEST_F(WorkbenchSvTest, EditorErrorAndHistoryInSwedish) {
    View(WriteFile("regel.vbs", "Function ScreenPop()\r\n"
                                "  ' kontakten\r\n"
                                "  x = Params.ParamByName(\"contactID\") / 0\r\n"
                                "End Function\r\n"));
    Form().resize(721, 628);
    Form().show();
    Form().ActionRunScript1->trigger();
    EXPECT_EQ(Form().MemoViewScript->ErrorLines(), std::vector<int>{3});
    SaveScreenshot(Form(), "editor_error_sv.png");

    // Both pops have the same times; only hash k gets a rule start and an end with code 0.
    TPopHistory& history = FPipeline.History();
    const auto now = TPopHistory::TClock::now();
    history.AddChecked(TContactData({"contactId=4711", "popEvent=ringing", "screenPopHash=k"}), now,
                       std::chrono::system_clock::now(), now);
    history.AddChecked(TContactData({"contactId=4712", "popEvent=ringing", "screenPopHash=m"}), now,
                       std::chrono::system_clock::now(), now);
    history.MarkRuleStarted("k", now);
    history.MarkRuleEnded("k", now, 0, "");
    Form().ActionViewPopHistory->trigger();
    auto* view = Form().findChild<TPopHistoryView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Pophistorik");
    EXPECT_EQ(view->Pops->horizontalHeaderItem(0)->text(), "Tid");
    // Row 0 holds the later pop m, which has no ended rule and shows "pågår". Row 1 holds k, whose
    // rule ended with 0 and shows "OK".
    EXPECT_EQ(view->Pops->item(0, 3)->text(), "pågår");
    EXPECT_EQ(view->Pops->item(1, 3)->text(), "OK");
    // Row 1 is chosen so the screenshot shows a selected pop.
    view->Choose(1);
    SaveScreenshot(*view, "history_sv.png");
    view->close();
    Form().hide();
}

} // namespace
