// The code editor of the workbench: colouring by the rule's language, its title, saving through
// it in every encoding, script errors marked where they are and reached from the log, the
// compile check of Save, and its edit commands and shortcuts.
#include "WorkbenchFixture.h"
#include "workbench/QVScriptEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerjavascript.h>

namespace {

class ScriptEditorTest : public WorkbenchTest {
protected:
    TScriptEditor& Editor() { return *Form().MemoViewScript; }
    // The style the editor gives the character at Position once the text is coloured.
    int StyleAt(int Position) {
        Editor().SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        return int(Editor().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, Position));
    }
    int CaretLine() {
        int line = 0;
        int index = 0;
        Editor().getCursorPosition(&line, &index);
        return line + 1;
    }
    // Double-clicks the log's text control on the first line that contains Text.
    void DoubleClickLogLine(const QString& Text) {
        Form().show();
        QCoreApplication::processEvents();
        QPlainTextEdit* log = Form().MemoLog;
        const QTextBlock block = log->document()->find(Text).block();
        ASSERT_TRUE(block.isValid()) << Text.toStdString();
        QTextCursor cursor(block);
        log->setTextCursor(cursor);
        log->ensureCursorVisible();
        const QPoint at = log->cursorRect(cursor).center();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, log->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(log->viewport(), &click);
    }
};

// VBScript and JScript each get their own lexer, chosen by the file's extension: keywords and
// comments take the language's styles, and the title names the file and the language.
TEST_F(ScriptEditorTest, ColouringFollowsTheRulesLanguage) {
    struct TCase {
        const char* File;
        QByteArray Text;
        const char* Lexer;
        int KeywordStyle; // at position 0
        int CommentPosition;
        int CommentStyle;
        const char* Title;
    } cases[] = {
        {"rule.vbs", "Function ScreenPop()\r\n' note\r\nEnd Function\r\n", "VBScript", 3, 21, 1,
         "rule.vbs \u2014 VBScript"},
        {"rule.JS", "function ScreenPop() {\r\n// note\r\n}\r\n", "JavaScript",
         QsciLexerJavaScript::Keyword, 23, QsciLexerJavaScript::CommentLine,
         "rule.JS \u2014 JScript"},
    };
    for (const TCase& c : cases) {
        View(WriteFile(c.File, c.Text));
        ASSERT_NE(Editor().lexer(), nullptr);
        EXPECT_STREQ(Editor().lexer()->language(), c.Lexer) << c.File;
        EXPECT_EQ(StyleAt(0), c.KeywordStyle) << c.File;
        EXPECT_EQ(StyleAt(c.CommentPosition), c.CommentStyle) << c.File;
        // Plain identifiers stay plain.
        EXPECT_NE(StyleAt(9), c.KeywordStyle) << c.File;
        EXPECT_EQ(Editor().Title(), QString::fromUtf8(c.Title));
        Editor().append("\n");
        EXPECT_TRUE(Editor().Title().startsWith(QString::fromUtf8(c.File) + "*"));
        Form().ActionSaveScript1->trigger();
        EXPECT_EQ(Editor().Title(), QString::fromUtf8(c.Title));
    }
    EXPECT_GT(Editor().marginWidth(0), 0) << "line numbers";
    EXPECT_TRUE(Editor().SendScintilla(QsciScintillaBase::SCI_GETCARETLINEVISIBLE));
}

// Loaded and saved through the editor, a file keeps every byte, in each encoding the workbench
// reads: the save writes the editor's text over a file changed on disk meanwhile.
TEST_F(ScriptEditorTest, SaveRoundTripsEveryEncodingByteForByte) {
    auto utf16 = [](const QString& Text, bool Little) {
        QByteArray bytes = Little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : Text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes.append(Little ? low : high).append(Little ? high : low);
        }
        return bytes;
    };
    const QString text =
        QStringLiteral("' Åsa \u20AC \U0001F600\r\n\tx = 1  \r\n\r\nMsgBox \"ö\"\r\n");
    const std::pair<const char*, QByteArray> files[] = {
        {"utf8.vbs", text.toUtf8()},
        {"utf8bom.vbs", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16le.vbs", utf16(text, true)},
        {"utf16be.vbs", utf16(text, false)},
        {"cp1252.vbs", QByteArray("' \xE5\xE4\xF6 \x80\r\n\tx = 1  \r\n\r\nMsgBox \"\xF6\"\r\n")},
    };
    for (const auto& [name, bytes] : files) {
        const QString path = WriteFile(name, bytes);
        View(path);
        WriteFile(name, "changed on disk\r\n");
        Form().ActionSaveScript1->trigger();
        EXPECT_EQ(ReadFile(path), bytes) << name;
    }
    EXPECT_TRUE(Dialogs().Questions.empty());
}

// A script error of a test run marks its line with the engine's message, shown when the mouse
// rests on the line; double-clicking its log entry brings the file back with the caret on the
// line; a run without error clears the mark.
TEST_F(ScriptEditorTest, ScriptErrorOfATestRunIsMarkedAndReachedFromTheLog) {
    struct TCase {
        const char* File;
        QByteArray Failing;
        int Line;
        QByteArray Fixed;
    } cases[] = {
        {"bad.js", "function ScreenPop() {\r\n  var a = 1;\r\n  throw new Error('bad');\r\n}\r\n",
         3, "function ScreenPop() {\r\n}\r\n"},
        {"bad.vbs", "Function ScreenPop()\r\n  x = 1 / 0\r\nEnd Function\r\n", 2,
         "Function ScreenPop()\r\nEnd Function\r\n"},
    };
    for (const TCase& c : cases) {
        const QString rule = WriteFile(c.File, c.Failing);
        View(rule);
        Form().ActionRunScript1->trigger();
        ASSERT_EQ(Editor().ErrorLines(), std::vector<int>{c.Line}) << c.File;
        const QString message = Editor().ErrorMessageAt(c.Line);
        EXPECT_FALSE(message.isEmpty());
        const std::vector<std::string> log = NewLog();
        EXPECT_NE(std::find(log.begin(), log.end(), "Description : " + message.toStdString()),
                  log.end());

        // The mouse resting on the line shows the message.
        Form().show();
        Editor().ensureLineVisible(c.Line - 1);
        const int y = int(Editor().SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0,
                                                 Editor().positionFromLineIndex(c.Line - 1, 0)));
        Editor().ShowErrorTipAt(40, y + 2);
        EXPECT_EQ(QToolTip::text(), message);
        SaveScreenshot(Form(), QStringLiteral("editor_error_%1_en.png").arg(c.File));
        Editor().ShowErrorTipAt(40, 2);
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));

        // Another file in the editor; the log entry brings the failing one back.
        View(WriteFile("other.vbs", "a = 1\r\nb = 2\r\nc = 3\r\n"));
        EXPECT_TRUE(Editor().ErrorLines().empty());
        DoubleClickLogLine(QStringLiteral("At line : %1").arg(c.Line));
        EXPECT_EQ(Form().ActiveScriptName(), rule.toStdString());
        EXPECT_EQ(CaretLine(), c.Line);
        EXPECT_EQ(Editor().ErrorLines(), std::vector<int>{c.Line});

        WriteFile(c.File, c.Fixed);
        View(rule);
        Form().ActionRunScript1->trigger();
        EXPECT_TRUE(Editor().ErrorLines().empty()) << c.File;
        Form().hide();
    }
    // A double-click elsewhere in the log opens nothing.
    const std::string active = Form().ActiveScriptName();
    DoubleClickLogLine(QStringLiteral("Form created!!"));
    EXPECT_EQ(Form().ActiveScriptName(), active);
}

// Save compiles the text in the file's language first: a rule that does not compile is saved
// only when the user answers Yes to the question that names the error and its line, and its
// line is marked either way.
TEST_F(ScriptEditorTest, SaveOfARuleThatDoesNotCompileAsksFirst) {
    struct TCase {
        const char* File;
        const char* Broken;
        int Line;
        const char* Fine;
    } cases[] = {
        {"r.vbs", "Function ScreenPop()\n  If x Then\n  y = (1 +\nEnd Function", 3, "' fine"},
        {"r.js", "function ScreenPop() {\n  var a = ;\n}", 2, "// fine"},
    };
    for (const TCase& c : cases) {
        const QByteArray good = "' good\r\n";
        const QString path = WriteFile(c.File, good);
        View(path);
        Editor().setText(c.Broken);
        Dialogs().Questions.clear();
        Dialogs().YesNo = {false};
        Form().ActionSaveScript1->trigger();
        ASSERT_EQ(Dialogs().Questions.size(), 1u) << c.File;
        const QString question = Dialogs().Questions[0];
        EXPECT_TRUE(question.startsWith("The rule does not compile:")) << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("(line %1)").arg(c.Line)))
            << question.toStdString();
        EXPECT_EQ(ReadFile(path), good);
        EXPECT_TRUE(Editor().isModified());
        EXPECT_EQ(Editor().ErrorLines(), std::vector<int>{c.Line});

        Dialogs().YesNo = {true};
        Form().ActionSaveScript1->trigger();
        EXPECT_EQ(ReadFile(path), QByteArray(c.Broken).replace("\n", "\r\n") + "\r\n");
        EXPECT_FALSE(Editor().isModified());

        // A text that compiles is saved without a question, and the mark goes.
        Dialogs().Questions.clear();
        Editor().setText(c.Fine);
        Form().ActionSaveScript1->trigger();
        EXPECT_TRUE(Dialogs().Questions.empty());
        EXPECT_EQ(ReadFile(path), QByteArray(c.Fine) + "\r\n");
        EXPECT_TRUE(Editor().ErrorLines().empty());
    }
}

// The edit commands act on the editor when it has the focus, Redo included; the window's
// shortcuts (Toggle comment's Ctrl+/ among them) reach their commands from inside the editor.
TEST_F(ScriptEditorTest, EditCommandsAndShortcutsInTheEditor) {
    View(WriteFile("e.vbs", "a = 1\r\nb = 2\r\n"));
    Form().show();
    QApplication::setActiveWindow(&Form());
    Editor().setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(Form().focusWidget(), &Editor());

    Editor().SelectRange(0, 5);
    Form().EditCut1->trigger();
    EXPECT_EQ(EditorText(), "\nb = 2");
    Form().EditPaste1->trigger();
    EXPECT_EQ(EditorText(), "a = 1\nb = 2");
    EXPECT_EQ(QApplication::clipboard()->text(), "a = 1");
    Form().EditUndo1->trigger();
    Form().EditUndo1->trigger();
    EXPECT_EQ(EditorText(), "a = 1\nb = 2");
    EXPECT_FALSE(Editor().isModified());
    Form().EditRedo1->trigger();
    EXPECT_EQ(EditorText(), "\nb = 2");
    Form().EditUndo1->trigger();

    Editor().SelectRange(0, 0);
    QTest::keyClick(&Editor(), Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(EditorText(), "'a = 1\nb = 2");
    // The editor's own keys still edit.
    QTest::keyClick(&Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EditorText(), "a = 1\nb = 2");
    QTest::keyClick(&Editor(), Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(Dialogs().InputQueries.size(), 1u);
    EXPECT_EQ(Dialogs().InputQueries[0][1], "(1 - 2)");
    Form().hide();
}

} // namespace
