// The workbench's texts with the Swedish user interface.
#include "WorkbenchFixture.h"
#include "workbench/QVScriptEditor.h"

#include <QAction>

namespace {

class WorkbenchSvTest : public WorkbenchTest {
protected:
    static void SetUpTestSuite() { InitConsoleTestApp("sv_SE.UTF-8"); }
};

TEST_F(WorkbenchSvTest, SaveQuestionAndGotoLineTitleAreSwedish) {
    View(WriteFile("a.vbs", "x\r\n"));
    Form().MemoViewScript->append("\ny");
    View(WriteFile("b.vbs", "z\r\n"));
    ASSERT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_EQ(Dialogs().Questions[0], QStringLiteral("Spara dina skriptändringar?"));

    Form().ActionGotoLine->trigger();
    ASSERT_EQ(Dialogs().InputQueries.size(), 1u);
    EXPECT_EQ(Dialogs().InputQueries[0][0], QStringLiteral("Gå till rad ..."));
}

// Saving a rule that does not compile asks in Swedish.
TEST_F(WorkbenchSvTest, CompileQuestionIsSwedish) {
    View(WriteFile("r.vbs", "x = 1\r\n"));
    Form().MemoViewScript->setText("If x Then");
    Form().ActionSaveScript1->trigger();
    ASSERT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_TRUE(Dialogs().Questions[0].startsWith("Regeln går inte att kompilera:"))
        << Dialogs().Questions[0].toStdString();
    EXPECT_TRUE(Dialogs().Questions[0].endsWith("Spara den ändå?"));
}

} // namespace
