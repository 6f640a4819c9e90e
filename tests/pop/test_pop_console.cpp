// The pop object on the real console window: the shared script host kept in ScriptControl, the
// script-error log entry, and the contact pairs mirrored into the key/value editor.

#include "ConsoleFixture.h"
#include "platform/automation/LateBinding.h"
#include "platform/scripthost/JScriptEngine.h"
#include "pop/UnitQVScreenPop.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PopConsoleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitConsoleTestApp("en_US.UTF-8");
        RegisterJScriptEngine();
    }
    void SetUp() override { FConsole = std::make_unique<TConsoleUnderTest>(); }
    void TearDown() override { FConsole.reset(); }

    TForm1& Form() { return *FConsole->Form; }
    int32_t Call(IDispatch* Pop, const char* Member, std::vector<Variant> Args) {
        Args.emplace_back();
        return OleCall(Pop, Member, Args).ToInt32();
    }
    QString Rule(const QByteArray& Text) {
        const QString path = Dir.filePath("rule.js");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Text);
        return path;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TConsoleUnderTest> FConsole;
};

TEST_F(PopConsoleTest, AScriptErrorIsLoggedWithSourceLineAndDescriptionAsOneEntry) {
    TComPtr<IDispatch> pop(new TTQVScreenPop());
    ASSERT_EQ(Call(pop.get(), "InitializePop",
                   {Rule("function ScreenPop() {\n  var a = 1;\n  throw new "
                         "Error('first\\nsecond');\n}\n")}),
              0);
    ASSERT_NE(Form().ScriptControl, nullptr) << "the first InitializePop creates the host";
    EXPECT_EQ(Call(pop.get(), "Pop", {QString("offered")}), 18005);
    // Newest entry first; an entry's own lines keep their order (the log control shows an entry
    // with line breaks as several lines).
    std::vector<std::string> log = LogTexts(Form());
    log.resize(std::min<size_t>(log.size(), 9));
    EXPECT_EQ(log, (std::vector<std::string>{"Pop: Pop (offered) failed: Error 'first", "second'",
                                             "Pop - Error: first", "second",
                                             "Script error :", "Source : JScript runtime error",
                                             "At line : 3", "Description : first", "second"}));
    // One host for every pop object.
    TScriptControl* host = Form().ScriptControl.get();
    TComPtr<IDispatch> second(new TTQVScreenPop());
    ASSERT_EQ(Call(second.get(), "InitializePop", {Rule("function ScreenPop() {}")}), 0);
    EXPECT_EQ(Form().ScriptControl.get(), host);
    EXPECT_EQ(Form().DefaultScriptFileDir(), Dir.path().toStdString());
}

TEST_F(PopConsoleTest, ARealPopsPairsAreMirroredIntoTheKeyValueEditor) {
    TComPtr<IDispatch> pop(new TTQVScreenPop());
    ASSERT_EQ(Call(pop.get(), "InitializePop", {Rule("function ScreenPop() {}")}), 0);
    EXPECT_EQ(Form().KeyValueEditor().StoredRowCount(), 0) << "the default row is cleared";
    ASSERT_EQ(Call(pop.get(), "InitNewPop", {}), 0);
    ASSERT_EQ(Call(pop.get(), "AddKeyValue", {QString("contactId"), QString("42")}), 0);
    ASSERT_EQ(Call(pop.get(), "AddKeyValue", {QString("queue"), QString("sales")}), 0);
    ASSERT_EQ(Call(pop.get(), "Pop", {QString("offered")}), 0);
    EXPECT_EQ(Form().KeyValueEditor().Rows(),
              (std::vector<std::pair<QString, QString>>{{"contactId", "42"}, {"queue", "sales"}}));
}

} // namespace
