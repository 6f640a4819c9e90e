// Rule scripts of the kind sites write, run through the script host as the pop object runs
// them: Params and SessionParams published with their members global, host classes, RegExp,
// WScript.Shell.Run, and errors reported through the host with their line.

#include "platform/scripthost/HostClasses.h"
#include "platform/scripthost/ScriptControl.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"
#include "vbscript/VBScriptEngine.h"

#include <QCoreApplication>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class TRecordingLauncher : public IShellLauncher {
public:
    bool OpenUrl(const QUrl& Url) override {
        Urls.push_back(Url.toString(QUrl::FullyEncoded));
        return true;
    }
    std::optional<int32_t> StartProgram(const QString&, const QStringList&, bool) override {
        return 0;
    }
    QStringList Urls;
};

const char* const Rule = R"(Option Explicit
' Opens the contact's page and counts the pops of this session.
Function ScreenPop()
    Dim id, url, shell, re, names, count
    id = ParamByName("contactId")
    Set re = New RegExp
    re.Pattern = "^[A-Z]+-\d+$"
    If Not re.Test(id) Then
        Err.Raise vbObjectError + 1, "rule", "bad contact id " & id
    End If
    count = SessionParams.GetParamByName("pops")
    If count = "" Then count = 0
    SessionParams.SetParamByName "pops", count + 1
    Set names = CreateObject("Scripting.Dictionary")
    names.Add "new", "New contact"
    names.Add "update", "Changed contact"
    Select Case Params.ParamByName("popEvent")
    Case "new", "update"
        url = "https://crm.example/contact?id=" & id & "&title=" & _
              Replace(names(ParamByName("popEvent")), " ", "+")
    Case Else
        url = "https://crm.example/search?q=" & id
    End Select
    Set shell = CreateObject("WScript.Shell")
    shell.Run url
End Function
)";

class VBRuleTest : public ::testing::Test {
protected:
    VBRuleTest() {
        RegisterVBScriptEngine();
        SetSessionVariables(&Session);
        SetShellLauncher(Launcher);
        Host.SetLanguage(QStringLiteral("VBScript"));
        Host.SetAllowUI(false);
        Host.OnError = [this](TScriptControl& Sender) {
            Reported.push_back(Sender.Error().Info());
        };
    }
    ~VBRuleTest() override {
        Host.Reset();
        SetShellLauncher(nullptr);
        SetSessionVariables(nullptr);
    }

    // One pop as the pop object makes it: reset, publish, add the code, run ScreenPop.
    void Pop(const QString& Code,
             std::initializer_list<std::pair<const char*, const char*>> Pairs) {
        Host.Reset();
        TComPtr<TScriptParams> params(new TScriptParams);
        for (const auto& [name, value] : Pairs) {
            params->SetParamValue(QString::fromUtf8(name), Variant(value));
        }
        Host.AddObject("Params", TComPtr<IDispatch>(params.get()), true);
        Host.AddObject("SessionParams", TComPtr<IDispatch>(new TSessionParams), true);
        Host.AddCode(Code);
        TVarArray none({{0, -1}});
        Host.Run("ScreenPop", none);
    }

    static inline int argc = 1;
    static inline char arg0[] = "test_vbscript";
    static inline char* argv[] = {arg0, nullptr};
    QCoreApplication App{argc, argv};
    TSessionVariables Session;
    std::shared_ptr<TRecordingLauncher> Launcher = std::make_shared<TRecordingLauncher>();
    TScriptControl Host;
    std::vector<TScriptErrorInfo> Reported;
};

TEST_F(VBRuleTest, ASiteRuleRunsUnchangedAndKeepsItsCounterAcrossPops) {
    Pop(Rule, {{"contactId", "AB-12"}, {"popEvent", "new"}});
    Pop(Rule, {{"contactId", "AB-13"}, {"popEvent", "other"}});
    Pop(Rule, {{"contactId", "AB-14"}, {"popEvent", "update"}});
    EXPECT_EQ(Launcher->Urls,
              QStringList({"https://crm.example/contact?id=AB-12&title=New+contact",
                           "https://crm.example/search?q=AB-13",
                           "https://crm.example/contact?id=AB-14&title=Changed+contact"}));
    EXPECT_EQ(Session.GetParamByName("pops").ToString(), "3");
    EXPECT_TRUE(Reported.empty());
}

TEST_F(VBRuleTest, ARunTimeErrorReachesTheHostWithItsLine) {
    try {
        Pop(Rule, {{"contactId", "bad id"}, {"popEvent", "new"}});
        ADD_FAILURE() << "the rule did not fail";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Info().Description, "bad contact id bad id");
    }
    ASSERT_EQ(Reported.size(), 1u);
    EXPECT_EQ(Reported[0].Line, 9);
    EXPECT_EQ(Reported[0].Source, "rule");
    EXPECT_EQ(Reported[0].Number, static_cast<int32_t>(0x80040001u));
    EXPECT_EQ(Host.Error().Line(), 9);
    EXPECT_TRUE(Launcher->Urls.isEmpty());
}

TEST_F(VBRuleTest, ASyntaxErrorAndAMissingScreenPopFailWithTheEnginesMessage) {
    try {
        Pop("Function ScreenPop()\r\n  If x Then\r\nEnd Function\r\n", {});
        ADD_FAILURE() << "compiled";
    } catch (const EScriptError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), "Expected 'If'");
        EXPECT_EQ(e.Info().Line, 3);
    }
    try {
        Pop("Function Other()\r\nEnd Function\r\n", {});
        ADD_FAILURE() << "ran";
    } catch (const EScriptError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), "Sub or Function not defined: 'ScreenPop'");
    }
}

TEST_F(VBRuleTest, TheHostsTimeOutStopsAnEndlessRuleAndTheNextPopRuns) {
    Host.SetTimeout(200);
    const char* spin = "Function ScreenPop()\r\n  On Error Resume Next\r\n  Do\r\n"
                       "    n = n + 1\r\n  Loop\r\nEnd Function\r\n";
    try {
        Pop(spin, {});
        ADD_FAILURE() << "the loop ended by itself";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Info().Description, ScriptTimeoutDescription(200));
    }
    try {
        Host.Reset();
        Host.AddCode("While True\r\nWend\r\n");
        ADD_FAILURE() << "the top-level loop ended by itself";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Info().Description, ScriptTimeoutDescription(200));
    }
    Pop(Rule, {{"contactId", "AB-1"}, {"popEvent", "new"}});
    EXPECT_EQ(Launcher->Urls.size(), 1);
}

} // namespace
