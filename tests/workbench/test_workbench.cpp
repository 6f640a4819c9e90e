// The script workbench on the console window: script folder, view commands and the save
// question, saving in the loaded encoding, template, comment toggling, go to line, find, the
// rule-file choice, the view toggles and the key/value editor.
#include "WorkbenchFixture.h"
#include "platform/desktop/QVApplication.h"
#include "pop/QVScreenPopLib_TLB.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitSessionParams.h"
#include "workbench/QVScriptEditor.h"
#include "workbench/QVTestRun.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

namespace {

using Rows = std::vector<TKeyValuePair>;

QString ProgramName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Selects From to To (positions in the ASCII text of the tests) in the script editor.
void Select(TScriptEditor* Editor, int From, int To) {
    Editor->SelectRange(From, To);
}

// The 1-based line and column of the caret.
std::pair<int, int> Caret(const TScriptEditor* Editor) {
    int line = 0;
    int index = 0;
    Editor->getCursorPosition(&line, &index);
    return {line + 1, index};
}

TEST_F(WorkbenchTest, CreationSetsTheScriptFolderAndHidesTheEditors) {
    const QString folder = QCoreApplication::applicationDirPath() + '/';
    EXPECT_EQ(Form().ScriptFileDir(), folder.toStdString());
    EXPECT_EQ(Form().ActionViewScript1->text(), folder + ProgramName() + ".vbs");
    EXPECT_EQ(Form().ActionViewScript2->text(), folder + ProgramName() + ".js");
    EXPECT_EQ(Form().ScriptLanguage(), "VBS");
    EXPECT_TRUE(Form().ActiveScriptName().empty());
    EXPECT_TRUE(Form().DefaultScriptFileDir().empty());
    EXPECT_TRUE(Form().MemoViewScript->isHidden());
    EXPECT_TRUE(Form().ValueListEditor->isHidden());
    EXPECT_EQ(Form().KeyValueEditor().Rows(), (Rows{{"contactID", "1234567890"}}));
}

// The same text does nothing; another text for the same folder is a change, which asks the
// save question, and No discards the edits.
TEST_F(WorkbenchTest, ScriptFolderChange) {
    const std::string dir = FDir.path().toStdString();
    Form().SetScriptFileDir(dir);
    Form().MemoViewScript->setText("x = 1");
    Form().ActionViewScript1->setChecked(true);

    Form().SetScriptFileDir(dir + "/");
    EXPECT_TRUE(Dialogs().Questions.empty());
    EXPECT_EQ(EditorText(), "x = 1");

    Form().SetScriptFileDir(dir + "/./");
    ASSERT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_EQ(Dialogs().Questions[0], QStringLiteral("Save your script changes?"));
    EXPECT_EQ(Form().ScriptFileDir(), dir + "/./");
    EXPECT_EQ(Form().ActionViewScript1->text().toStdString(),
              dir + "/./" + ProgramName().toStdString() + ".vbs");
    EXPECT_TRUE(EditorText().isEmpty());
    EXPECT_FALSE(Form().MemoViewScript->isModified());
    EXPECT_FALSE(Form().ActionViewScript1->isChecked());
}

// Yes saves to the file shown before the folder changes.
TEST_F(WorkbenchTest, ScriptFolderChangeAnsweredYesSaves) {
    const QString file = WriteFile("a.vbs", "old\r\n");
    View(file);
    Form().MemoViewScript->selectAll();
    Form().MemoViewScript->replaceSelectedText("new");
    Dialogs().YesNo = {true};
    QString folder;
    Dialogs().Folders = {FDir.path()};
    ASSERT_TRUE(Form().BrowseForFolder("t", "/", folder));
    Form().SetScriptFileDir(folder.toStdString());
    EXPECT_EQ(ReadFile(file), "new\r\n");
    EXPECT_TRUE(EditorText().isEmpty());
    // The active file and the language stay.
    EXPECT_EQ(Form().ActiveScriptName(), file.toStdString());
}

TEST_F(WorkbenchTest, FixedFileViewsAreARadioPair) {
    Form().SetScriptFileDir(FDir.path().toStdString());
    const QString vbs = WriteFile(ProgramName() + ".vbs", "msgbox 1\r\n");
    WriteFile(ProgramName() + ".js", "var a;\r\n");
    Form().ActionViewScript2->trigger();
    EXPECT_EQ(EditorText(), "var a;");
    EXPECT_EQ(Form().ScriptLanguage(), "JS");
    EXPECT_TRUE(Form().ActionViewScript2->isChecked());
    EXPECT_FALSE(Form().ActionViewScript1->isChecked());
    Form().ActionViewScript1->trigger();
    EXPECT_EQ(EditorText(), "msgbox 1");
    EXPECT_EQ(Form().ActiveScriptName(), vbs.toStdString());
    EXPECT_EQ(Form().ScriptLanguage(), "VBS");
    EXPECT_TRUE(Form().ActionViewScript1->isChecked());
    EXPECT_FALSE(Form().ActionViewScript2->isChecked());
    EXPECT_FALSE(Form().MemoViewScript->isHidden());
    EXPECT_FALSE(Form().Splitter2->handle(1)->isHidden());
    // The file-open view leaves both as they are.
    View(WriteFile("other.vbs", "x\r\n"));
    EXPECT_TRUE(Form().ActionViewScript1->isChecked());
}

TEST_F(WorkbenchTest, ViewScriptOpensTheDialogAndSetsTheLanguageByExtension) {
    Form().RememberDefaultScriptFolder(Path("rules/pop.vbs").toStdString());
    struct TCase {
        const char* File;
        const char* Language;
    };
    for (const TCase& c : {TCase{"a.jS", "JS"}, TCase{"b.txt", "JS"}, TCase{"c.Vbs", "VBS"},
                           TCase{"d.txt", "VBS"}}) {
        const QString file = WriteFile(c.File, "line\r\n");
        View(file);
        EXPECT_EQ(Form().ScriptLanguage(), c.Language) << c.File;
        EXPECT_EQ(Form().ActiveScriptName(), file.toStdString());
        EXPECT_EQ(NewLog()[0], "Loaded script file " + file.toStdString());
    }
    const TOpenFileOptions& options = Dialogs().OpenOptions.at(0);
    EXPECT_EQ(options.InitialDir, Path("rules"));
    EXPECT_EQ(options.Filter, QStringLiteral("Java Script|*.js|Visual Basic Script|*.vbs"));
    EXPECT_EQ(options.FilterIndex, 2);
    // The desktop's dialog shows the filter entries by name, the second one preselected.
    EXPECT_EQ(QtNameFilters(options.Filter),
              (QStringList{"Java Script (*.js)", "Visual Basic Script (*.vbs)"}));

    // Cancel: nothing changes.
    const auto before = NewLog().size();
    Form().ActionViewScript3->trigger();
    EXPECT_EQ(NewLog().size(), before);
    EXPECT_EQ(EditorText(), "line");
}

TEST_F(WorkbenchTest, DefaultScriptFolderIsTheFolderPartOfTheName) {
    Form().RememberDefaultScriptFolder("/srv/rules/pop.vbs");
    EXPECT_EQ(Form().DefaultScriptFileDir(), "/srv/rules");
    Form().RememberDefaultScriptFolder("");
    EXPECT_EQ(Form().DefaultScriptFileDir(), "/srv/rules");
    Form().RememberDefaultScriptFolder("/pop.vbs");
    EXPECT_EQ(Form().DefaultScriptFileDir(), "/");
}

// No discards the edits and loads; Yes saves first.
TEST_F(WorkbenchTest, ViewingAsksTheSaveQuestion) {
    const QString first = WriteFile("first.vbs", "a\r\n");
    const QString second = WriteFile("second.vbs", "b\r\n");
    View(first);
    Form().MemoViewScript->append("\nedited");
    ASSERT_TRUE(Form().MemoViewScript->isModified());
    Dialogs().YesNo = {false};
    View(second);
    EXPECT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_EQ(ReadFile(first), "a\r\n");
    EXPECT_EQ(EditorText(), "b");
    EXPECT_FALSE(Form().MemoViewScript->isModified());

    Form().MemoViewScript->append("\nedited");
    Dialogs().YesNo = {true};
    View(first);
    EXPECT_EQ(ReadFile(second), "b\r\nedited\r\n");
    EXPECT_EQ(EditorText(), "a");
}

// A failed save inside the question of a view command is logged by the command, and nothing is
// loaded.
TEST_F(WorkbenchTest, FailedSaveBeforeViewingIsLoggedAndStopsTheLoad) {
    Form().ActionAddTemplate->trigger(); // modified, and no file to save to
    Dialogs().YesNo = {true};
    View(WriteFile("x.vbs", "x\r\n"));
    ASSERT_FALSE(NewLog().empty());
    EXPECT_EQ(NewLog()[0].rfind("Cannot create file \"\".", 0), 0u) << NewLog()[0];
    EXPECT_TRUE(Form().ActiveScriptName().empty());
    EXPECT_TRUE(Form().MemoViewScript->isModified());
}

TEST_F(WorkbenchTest, MissingFileShowsAnEmptyEditorThatSaveWritesTo) {
    const QString missing = Path("new.vbs");
    View(missing);
    ASSERT_EQ(NewLog().size(), 1u);
    EXPECT_NE(NewLog()[0].find(missing.toStdString()), std::string::npos);
    EXPECT_FALSE(Form().MemoViewScript->isHidden());
    EXPECT_TRUE(EditorText().isEmpty());
    EXPECT_EQ(Form().ActiveScriptName(), missing.toStdString());
    Form().MemoViewScript->setText(QStringLiteral("x = \"ö\""));
    Form().ActionSaveScript1->trigger();
    EXPECT_EQ(ReadFile(missing), QStringLiteral("x = \"ö\"\r\n").toUtf8());
    EXPECT_FALSE(Form().MemoViewScript->isModified());
}

TEST_F(WorkbenchTest, SaveWithoutAFileReachesTheApplicationHandler) {
    Form().MemoViewScript->setText("x");
    Form().ActionSaveScript1->trigger();
    ASSERT_EQ(NewLog().size(), 1u);
    EXPECT_EQ(NewLog()[0].rfind("Cannot create file \"\".", 0), 0u);
    EXPECT_TRUE(Form().MemoViewScript->isModified());
}

// A UTF-16 file with its mark, loaded, edited and saved: the same bytes apart from the edit.
TEST_F(WorkbenchTest, Utf16FileIsSavedBackInItsEncoding) {
    auto utf16 = [](const QString& Text) {
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
        return bytes;
    };
    const QString file =
        WriteFile("u.vbs", utf16(QStringLiteral("' Åsa €\r\n\tx = 1\r\n\r\ny = 2\r\n")));
    View(file);
    EXPECT_EQ(EditorText(), QStringLiteral("' Åsa €\n\tx = 1\n\ny = 2"));
    Form().MemoViewScript->insertAt(QStringLiteral("0 ' ø"), 1, 6);
    EXPECT_TRUE(Form().MemoViewScript->isModified());
    Form().ActionSaveScript1->trigger();
    EXPECT_EQ(ReadFile(file), utf16(QStringLiteral("' Åsa €\r\n\tx = 10 ' ø\r\n\r\ny = 2\r\n")));
}

TEST_F(WorkbenchTest, WindowsCodePageFileKeepsItsBytes) {
    const QByteArray bytes("' \xE5\xE4\xF6 \x80\r\nx = 1\r\n");
    const QString file = WriteFile("w.vbs", bytes);
    View(file);
    EXPECT_EQ(EditorText(), QStringLiteral("' åäö €\nx = 1"));
    Form().ActionSaveScript1->trigger();
    EXPECT_EQ(ReadFile(file), bytes);
}

TEST_F(WorkbenchTest, TemplateReplacesTheTextWithoutAsking) {
    const QString file = WriteFile("t.js", "var a;\r\n");
    View(file);
    Form().MemoViewScript->append("\nedited");
    Form().ActionAddTemplate->trigger();
    EXPECT_TRUE(Dialogs().Questions.empty());
    EXPECT_EQ(Form().MemoViewScript->lines(), 17);
    EXPECT_TRUE(EditorText().startsWith("'VBScript mall\nfunction ScreenPop()\n"));
    EXPECT_TRUE(Form().MemoViewScript->isModified());
    EXPECT_EQ(Form().ActiveScriptName(), file.toStdString());
    EXPECT_EQ(Form().ScriptLanguage(), "JS");
}

// The selection rule: from the line of the selection's start to the line of the character
// after it, each line toggled on its own.
TEST_F(WorkbenchTest, ToggleCommentFollowsTheSelection) {
    View(WriteFile("s.vbs", "a\r\n'b\r\nc\r\nd\r\n"));
    TScriptEditor* editor = Form().MemoViewScript;
    // "a\n'b\n": ends right after the line break, so line 3 toggles too.
    Select(editor, 0, 5);
    Form().ActionToggleCommentSelection->trigger();
    EXPECT_EQ(EditorText(), "'a\nb\n'c\nd");
    EXPECT_TRUE(editor->isModified());
    // The caret alone toggles its own line.
    Select(editor, 9, 9);
    Form().ActionToggleCommentSelection->trigger();
    EXPECT_EQ(EditorText(), "'a\nb\n'c\n'd");
    // The whole toggle is one undo step.
    Select(editor, 0, 8);
    Form().ActionToggleCommentSelection->trigger();
    EXPECT_EQ(EditorText(), "a\n'b\nc\nd");
    editor->undo();
    EXPECT_EQ(EditorText(), "'a\nb\n'c\n'd");

    View(WriteFile("s.js", "  // x\r\ny // z\r\n"));
    Select(editor, 2, 8);
    Form().ActionToggleCommentSelection->trigger();
    EXPECT_EQ(EditorText(), "   x\n//y // z");
}

TEST_F(WorkbenchTest, GotoLine) {
    View(WriteFile("g.vbs", "one\r\ntwo\r\nthree\r\nfour\r\n"));
    TScriptEditor* editor = Form().MemoViewScript;
    struct TCase {
        std::pair<int, int> From;
        std::optional<QString> Answer;
        std::pair<int, int> To;
    };
    const std::vector<TCase> cases = {
        {{3, 2}, QStringLiteral("3"), {3, 0}}, // the default answer: start of its own line
        {{2, 1}, QStringLiteral("x"), {2, 0}}, // not a number: the same
        {{3, 2}, QStringLiteral("1"), {1, 0}}, {{1, 0}, QStringLiteral(" 4 "), {4, 0}},
        {{2, 1}, QStringLiteral("5"), {2, 1}}, // past the last line: stays
        {{2, 1}, QStringLiteral("0"), {2, 1}}, {{2, 1}, QStringLiteral("-1"), {2, 1}},
        {{2, 1}, std::nullopt, {2, 1}}, // cancelled
    };
    for (const TCase& c : cases) {
        const int position = editor->positionFromLineIndex(c.From.first - 1, c.From.second);
        Select(editor, position, position);
        Dialogs().Inputs = {c.Answer};
        Form().ActionGotoLine->trigger();
        EXPECT_EQ(Caret(editor), c.To) << c.Answer.value_or("cancel").toStdString();
        EXPECT_FALSE(editor->hasSelectedText());
    }
    const QStringList& query = Dialogs().InputQueries.at(0);
    EXPECT_EQ(query, (QStringList{"Goto line ...", "(1 - 4)", "3"}));
    // With a selection, the caret's line is that of its start.
    Select(editor, 5, 1);
    Dialogs().Inputs = {std::nullopt};
    Form().ActionGotoLine->trigger();
    EXPECT_EQ(Dialogs().InputQueries.back()[2], "1");
}

TEST_F(WorkbenchTest, FindRunsOverTheScriptWithItsOptions) {
    View(WriteFile("f.vbs", "Dim a\r\ndim ab\r\nx = a\r\n"));
    TScriptEditor* editor = Form().MemoViewScript;
    Form().MemoLog->setFocus();
    Select(editor, 0, 0);
    Dialogs().Finds = {
        {"dim", true, false, true},   // match case: the second line
        {"dim", true, false, true},   // no further match, no wrap
        {"a", false, true, true},     // whole word: the a of the last line
        {"DIM", false, false, false}, // up, any case: the second line
        {"", false, false, true},
    };
    Form().SearchFind1->trigger();
    EXPECT_EQ(Dialogs().Found, (std::vector<bool>{true, false, true, true, false}));
    EXPECT_EQ(editor->selectedText(), "dim");
    EXPECT_EQ(editor->SelectionStartPosition(), 6);
    EXPECT_EQ(Form().focusWidget(), editor);

    // A selection is offered as the text to find.
    Dialogs().Finds.clear();
    Select(editor, 0, 3);
    Form().SearchFind1->trigger();
    EXPECT_EQ(Dialogs().FindTexts.back(), "Dim");
}

TEST_F(WorkbenchTest, RuleFileChoiceWritesTheSettingAndStopsThePopper) {
    ASSERT_NE(Form().QVRegistry(), nullptr);
    const QString rule = WriteFile("rule.js", "function ScreenPop() {}\r\n");
    Form().RememberDefaultScriptFolder(Path("x.vbs").toStdString());
    // A pop string's first chunk starts a popper; the choice stops it before it returns.
    Form().ProcessPopString("seqNo=0;complete=false;data=x");
    ASSERT_TRUE(Form().WebPopDispatcher()->HasPopper());
    Dialogs().Files = {rule};
    Form().ActionSelectScriptFileOvex->trigger();
    EXPECT_FALSE(Form().WebPopDispatcher()->HasPopper());
    EXPECT_EQ(Form().QVRegistry()->ScreenPopConfigFile(), rule.toStdString());
    EXPECT_EQ(Dialogs().OpenOptions.at(0).InitialDir, FDir.path());
    // Neither loaded nor made the active file.
    EXPECT_TRUE(Form().ActiveScriptName().empty());
    EXPECT_TRUE(Form().MemoViewScript->isHidden());

    // Cancel keeps the setting.
    Form().ActionSelectScriptFileOvex->trigger();
    EXPECT_EQ(Form().QVRegistry()->ScreenPopConfigFile(), rule.toStdString());
}

TEST_F(WorkbenchTest, ViewToggles) {
    Form().ActionViewValueEditor->trigger();
    EXPECT_TRUE(Form().ActionViewValueEditor->isChecked());
    EXPECT_FALSE(Form().ValueListEditor->isHidden());
    EXPECT_FALSE(Form().Splitter1->handle(1)->isHidden());
    Form().ActionViewValueEditor->trigger();
    EXPECT_TRUE(Form().ValueListEditor->isHidden());
    EXPECT_TRUE(Form().Splitter1->handle(1)->isHidden());
}

TEST_F(WorkbenchTest, SessionParamsListingInTheLog) {
    Form().ActionViewSessionParams->trigger();
    EXPECT_EQ(NewLog(), (std::vector<std::string>{"No session variables found."}));
    SessionVariables()->SetParamByName("x", Variant(int32_t(1)));
    Form().ActionViewSessionParams->trigger();
    EXPECT_EQ(NewLog()[1], "Session variables:");
    EXPECT_EQ(NewLog()[0], "0 : x=1");
}

// Mirrored rows are appended unchecked; clearing leaves the one empty row; a test run passes
// each row's key with the first value of that key.
TEST_F(WorkbenchTest, KeyValueEditorRows) {
    TKeyValueEditor& editor = Form().KeyValueEditor();
    Form().ClearMirroredKeyValues();
    EXPECT_EQ(editor.Rows(), (Rows{{"", ""}}));
    EXPECT_EQ(editor.StoredRowCount(), 0);
    EXPECT_EQ(editor.PairsForTestRun(), (Rows{{"", ""}}));
    Form().ClearMirroredKeyValues();
    EXPECT_EQ(Form().ValueListEditor->rowCount(), 1);

    Form().AppendMirroredKeyValue("contactId", "1");
    Form().AppendMirroredKeyValue("queue", "sales");
    Form().AppendMirroredKeyValue("CONTACTID", "2");
    EXPECT_EQ(editor.Rows(), (Rows{{"contactId", "1"}, {"queue", "sales"}, {"CONTACTID", "2"}}));
    EXPECT_EQ(editor.PairsForTestRun(),
              (Rows{{"contactId", "1"}, {"queue", "sales"}, {"CONTACTID", "1"}}));
    Form().ClearMirroredKeyValues();
    EXPECT_EQ(editor.Rows(), (Rows{{"", ""}}));
}

// Types Text into the cell at Row, Column through the grid's own cell editor and presses Enter.
void TypeIntoCell(QTableWidget* Grid, int Row, int Column, const QString& Text) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Grid->setCurrentCell(Row, Column);
    Grid->editItem(Grid->item(Row, Column));
    auto* edit = Grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    edit->setText(Text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    QCoreApplication::processEvents();
}

void PressKey(QTableWidget* Grid, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QCoreApplication::sendEvent(Grid, &press);
    QCoreApplication::processEvents();
}

TEST_F(WorkbenchTest, KeyValueEditorEditingByTheUser) {
    Form().show();
    Form().ActionViewValueEditor->trigger();
    QTableWidget* grid = Form().ValueListEditor;
    TKeyValueEditor& editor = Form().KeyValueEditor();
    grid->setCurrentCell(0, 0);
    PressKey(grid, Qt::Key_Insert);
    ASSERT_EQ(grid->rowCount(), 2);
    // The new row's key is being edited.
    const auto* keyEditor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(keyEditor, nullptr);
    EXPECT_TRUE(keyEditor->isVisible());
    EXPECT_EQ(grid->currentRow(), 1);
    TypeIntoCell(grid, 1, 0, "queue");
    TypeIntoCell(grid, 1, 1, "sales");
    EXPECT_EQ(editor.Rows(), (Rows{{"contactID", "1234567890"}, {"queue", "sales"}}));

    // A key another row has, in any case, is refused and reported in the log.
    TypeIntoCell(grid, 1, 0, "CONTACTid");
    EXPECT_EQ(editor.Rows(), (Rows{{"contactID", "1234567890"}, {"queue", "sales"}}));
    ASSERT_FALSE(NewLog().empty());
    EXPECT_NE(NewLog()[0].find("CONTACTid"), std::string::npos) << NewLog()[0];
    // Its own key in another case is no duplicate.
    TypeIntoCell(grid, 1, 0, "Queue");
    EXPECT_EQ(editor.Rows(), (Rows{{"contactID", "1234567890"}, {"Queue", "sales"}}));

    // Down on the last row adds one; Ctrl+Delete deletes the current row; deleting the last one
    // leaves the empty row.
    PressKey(grid, Qt::Key_Down);
    EXPECT_EQ(grid->rowCount(), 3);
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    grid->setCurrentCell(0, 1);
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(editor.Rows(), (Rows{{"Queue", "sales"}}));
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(editor.Rows(), (Rows{{"", ""}}));
    Form().hide();
}

// A pop object that records its calls with their arguments; AddKeyValue with the key "fail"
// raises.
class TCallLogPop : public TAutoObject<IQVScreenPop> {
public:
    TCallLogPop()
        : TAutoObject(TQVScreenPopClassInfo) {}
    int32_t InitNewPop(QString&) override { return Record("InitNewPop()"); }
    int32_t InitializePop(const QString& ConfigFile, QString&) override {
        return Record("InitializePop(" + ConfigFile + ")");
    }
    int32_t AddKeyValue(const QString& Key, const QString& Value, QString&) override {
        if (Key == "fail") {
            throw std::runtime_error("AddKeyValue raised");
        }
        return Record("AddKeyValue(" + Key + "," + Value + ")");
    }
    int32_t Pop(const QString& Reason, QString&) override { return Record("Pop(" + Reason + ")"); }
    QStringList Calls;

private:
    int32_t Record(const QString& Call) {
        Calls.append(Call);
        return 18004; // results are not inspected
    }
};

TEST_F(WorkbenchTest, TestPopCallsInOrderWithTheFirstRowsValue) {
    TComPtr<TCallLogPop> pop(new TCallLogPop);
    TQVScreenPopClient client{TComPtr<IDispatch>(pop.get())};
    RunTestPop(client, "/r/x.js", Form().KeyValueEditor());
    EXPECT_EQ(pop->Calls, (QStringList{"InitializePop(/r/x.js)",
                                       "AddKeyValue(contactID,1234567890)", "Pop(treat)"}));

    Form().ClearMirroredKeyValues();
    pop->Calls.clear();
    RunTestPop(client, "", Form().KeyValueEditor());
    EXPECT_EQ(pop->Calls, (QStringList{"InitializePop()", "AddKeyValue(,)", "Pop(treat)"}));

    Form().AppendMirroredKeyValue("a", "1");
    Form().AppendMirroredKeyValue("A", "2");
    pop->Calls.clear();
    RunTestPop(client, "s.vbs", Form().KeyValueEditor());
    EXPECT_EQ(pop->Calls, (QStringList{"InitializePop(s.vbs)", "AddKeyValue(a,1)",
                                       "AddKeyValue(A,1)", "Pop(treat)"}));

    // An error raised by a call ends the run there.
    Form().AppendMirroredKeyValue("fail", "x");
    Form().AppendMirroredKeyValue("b", "3");
    pop->Calls.clear();
    EXPECT_THROW(RunTestPop(client, "s.vbs", Form().KeyValueEditor()), std::runtime_error);
    EXPECT_EQ(pop->Calls,
              (QStringList{"InitializePop(s.vbs)", "AddKeyValue(a,1)", "AddKeyValue(A,1)"}));
}

// A JScript rule that records what it saw in the session variable "seen": the number of pairs
// and the value of contactID.
const QByteArray RecordingRule = "function ScreenPop() {\r\n"
                                 "  SessionParams.SetParamByName('seen', Params.Count + ':' + "
                                 "Params.ParamByName('contactID'));\r\n"
                                 "}\r\n";

// The log entries of a run, oldest first.
std::vector<std::string> Chronological(std::vector<std::string> Entries) {
    std::reverse(Entries.begin(), Entries.end());
    return Entries;
}

TEST_F(WorkbenchTest, TestRunWithTheDefaultRowLeavesTheEditorAsItWas) {
    const QString rule = WriteFile("rule.js", RecordingRule);
    View(rule);
    Form().AppendMirroredKeyValue("queue", "sales");
    const Rows before = Form().KeyValueEditor().Rows();
    const size_t logBefore = NewLog().size();
    Form().ActionRunScript1->trigger();
    EXPECT_TRUE(Dialogs().Questions.empty());
    EXPECT_EQ(SessionVariables()->GetParamByName("seen").ToString(), "2:1234567890");
    // Mirroring was off: the pop object's clear and appends left the rows alone.
    EXPECT_EQ(Form().KeyValueEditor().Rows(), before);
    EXPECT_FALSE(Form().SimulatingPop());
    EXPECT_EQ(Form().DefaultScriptFileDir(), FDir.path().toStdString());
    std::vector<std::string> run = NewLog();
    run.resize(run.size() - logBefore);
    run = Chronological(run);
    EXPECT_EQ(run, (std::vector<std::string>{
                       "InitializePop: ConfigFile = " + rule.toStdString(),
                       "InitializePop: Initalization successful",
                       "AddKeyValue: Key/Value set: contactID=1234567890",
                       "AddKeyValue: Key/Value set: queue=sales",
                       "Pop: function ScreenPop executed in script",
                       "Pop: ",
                   }));
}

TEST_F(WorkbenchTest, TestRunOfAVBScriptRule) {
    View(WriteFile("rule.vbs", "Function ScreenPop()\r\n"
                               "  SessionParams.SetParamByName \"seen\", Params.Count & \":\" & "
                               "Params.ParamByName(\"contactID\")\r\n"
                               "End Function\r\n"));
    Form().ActionRunScript1->trigger();
    EXPECT_EQ(NewLog()[0], "Pop: ");
    EXPECT_EQ(SessionVariables()->GetParamByName("seen").ToString(), "1:1234567890");
}

// A real pop (not a test run) empties the editor and appends its pairs in its order, a repeated
// key included.
TEST_F(WorkbenchTest, RealPopFillsTheEditorWithExactlyItsPairs) {
    const QString rule = WriteFile("rule.js", "function ScreenPop() {}\r\n");
    TComPtr<TTQVScreenPop> pop(new TTQVScreenPop);
    QString errMsg;
    ASSERT_EQ(pop->InitializePop(rule, errMsg), 0) << errMsg.toStdString();
    for (const auto& [key, value] : Rows{{"contactId", "7"}, {"queue", "sales"}, {"QUEUE", "x"}}) {
        ASSERT_EQ(pop->AddKeyValue(key, value, errMsg), 0);
    }
    EXPECT_EQ(Form().KeyValueEditor().Rows(),
              (Rows{{"contactId", "7"}, {"queue", "sales"}, {"QUEUE", "x"}}));
    ASSERT_EQ(pop->InitNewPop(errMsg), 0);
    ASSERT_EQ(pop->AddKeyValue("contactId", "8", errMsg), 0);
    EXPECT_EQ(Form().KeyValueEditor().Rows(), (Rows{{"contactId", "8"}}));
}

// Exit answered Yes saves the script and ends the program.
TEST_F(WorkbenchTest, ExitAnsweredYesSavesAndEnds) {
    const QString file = WriteFile("e.vbs", "a\r\n");
    View(file);
    Form().MemoViewScript->append("\nb");
    Dialogs().YesNo = {true};
    QTimer::singleShot(0, Form().ActionExit, &QAction::trigger);
    EXPECT_EQ(RunGuiLoop(5000), 0);
    EXPECT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_EQ(ReadFile(file), "a\r\nb\r\n");
}

// No keeps the edits, modified, and runs nothing; Yes saves and runs the saved text.
TEST_F(WorkbenchTest, TestRunAsksTheSaveQuestion) {
    const QString rule = WriteFile("rule.js", "function ScreenPop() {}\r\n");
    View(rule);
    Form().MemoViewScript->selectAll();
    Form().MemoViewScript->replaceSelectedText(
        QString::fromUtf8(RecordingRule).remove('\r').chopped(1));
    const size_t logBefore = NewLog().size();
    Dialogs().YesNo = {false};
    Form().ActionRunScript1->trigger();
    EXPECT_EQ(Dialogs().Questions.size(), 1u);
    EXPECT_EQ(NewLog().size(), logBefore);
    EXPECT_TRUE(Form().MemoViewScript->isModified());
    EXPECT_EQ(SessionVariables()->Get_Count(), 0);

    Dialogs().YesNo = {true};
    Form().ActionRunScript1->trigger();
    EXPECT_EQ(Dialogs().Questions.size(), 2u);
    EXPECT_FALSE(Form().MemoViewScript->isModified());
    EXPECT_EQ(ReadFile(rule), RecordingRule);
    EXPECT_EQ(SessionVariables()->GetParamByName("seen").ToString(), "1:1234567890");
}

// A failing script: the error entry, the pop object's failure with the reason "treat", and the
// flag reset.
TEST_F(WorkbenchTest, TestRunOfAFailingScript) {
    View(WriteFile("bad.js", "function ScreenPop() {\r\n  throw new Error('bad');\r\n}\r\n"));
    Form().ActionRunScript1->trigger();
    EXPECT_FALSE(Form().SimulatingPop());
    const std::vector<std::string> log = NewLog();
    EXPECT_EQ(log[0], "Pop: Pop (treat) failed: Error 'bad'");
    EXPECT_NE(std::find(log.begin(), log.end(), "At line : 2"), log.end());
}

// No file: InitializePop reports it, AddKeyValue and Pop report no initialisation, and the run
// ends normally.
TEST_F(WorkbenchTest, TestRunWithoutAFile) {
    Form().ActionRunScript1->trigger();
    EXPECT_FALSE(Form().SimulatingPop());
    const std::vector<std::string> log = NewLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Pop: Pop (treat) failed: Support system not initialized");
    EXPECT_EQ(log[1], "AddKeyValue: AddKeyValue (contactID=1234567890) failed: Support system not "
                      "initialized");
    EXPECT_EQ(log[2], "InitializePop failed: script file does not exist. File = ");
}

} // namespace
