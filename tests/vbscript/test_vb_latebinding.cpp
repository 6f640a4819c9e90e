// Late binding on automation objects, named objects and their global members, CreateObject,
// dialogs through the site, and RegExp.

#include "VBTestSupport.h"
#include "automation/TestObject.h"
#include "vbscript/VBScriptEngine.h"

#include <gtest/gtest.h>

namespace {

// An engine with a TTestObject named "T" and a params store named "Params" whose members are
// global names.
struct TEngineFixture : ::testing::Test {
    TEngineFixture() {
        Params->Values.insert("contactid", Variant("C-42"));
        engine = CreateVBScriptEngine(site);
        engine->AddObject("T", TComPtr<IDispatch>(Object.get()), false);
        engine->AddObject("Params", TComPtr<IDispatch>(Params.get()), true);
    }
    QString Run(const QString& Code) {
        try {
            engine->AddCode(Code);
            engine->AddCode("Function Result__()\nIf IsObject(r) Then\nSet Result__ = r\nElse\n"
                            "Result__ = r\nEnd If\nEnd Function");
            return Describe(engine->Run("Result__", {}));
        } catch (const EScriptError& e) {
            return QStringLiteral("error %1 '%2' line %3")
                .arg(e.Info().Number)
                .arg(e.Info().Description)
                .arg(e.Info().Line);
        }
    }

    TFakeSite site;
    TComPtr<TTestObject> Object{new TTestObject};
    TComPtr<TTestParams> Params{new TTestParams};
    std::unique_ptr<IScriptEngine> engine;
};

} // namespace

TEST_F(TEngineFixture, MethodsPropertiesAndOutArguments) {
    EXPECT_EQ(Run("r = T.Twice(21)"), "Long:42");
    EXPECT_EQ(Run("T.Name = \"bob\": r = T.Name"), "String:bob");
    EXPECT_EQ(Run("T.Name = \"amy\": r = \"<\" & T & \">\""), "String:<amy>"); // default member
    EXPECT_EQ(Run("Dim s: k = T.Describe(\"x\", s): r = k & \"/\" & s"), "String:8/x");
    EXPECT_EQ(Run("T.Fail \"broken\""), "error -2147467259 'broken' line 1");
    EXPECT_EQ(Run("r = T.Nothere"),
              "error 438 'Object doesn't support this property or method: 'Nothere'' line 1");
    EXPECT_EQ(Run("Set c = T.MakeChild(): c.Name = \"kid\": r = c.Name & TypeName(c)"),
              "String:kidITestObject");
}

// One call site meets objects of different kinds in turn: each call reaches the member of the
// object it is given, and an object without the member fails there.
TEST_F(TEngineFixture, CallSiteServesObjectsOfDifferentKinds) {
    EXPECT_EQ(Run("Class Named\nPublic Name\nFunction Twice(n)\nTwice = -n\nEnd Function\n"
                  "End Class\n"
                  "Function Both(o)\nBoth = o.Name & o.Twice(2) & \";\"\nEnd Function\n"
                  "Set c = New Named: c.Name = \"cls\": T.Name = \"typed\"\n"
                  "r = Both(T) & Both(c) & Both(T) & Both(c)"),
              "String:typed4;cls-2;typed4;cls-2;");
    EXPECT_EQ(Run("Function N(o)\nN = o.Name\nEnd Function\nr = N(T): r = N(Params)"),
              "error 438 'Object doesn't support this property or method: 'Name'' line 2");
}

TEST_F(TEngineFixture, NamedObjectMembersAreGlobalNames) {
    EXPECT_EQ(Run("r = Params.ParamByName(\"contactId\")"), "String:C-42");
    EXPECT_EQ(Run("r = ParamByName(\"contactId\")"), "String:C-42");
    EXPECT_EQ(Run("SetParam \"n\", 5: r = Params(\"n\") + Count"), "Long:7");
    EXPECT_EQ(Run("Params(\"z\") = \"set\": r = ParamByName(\"z\")"), "String:set");
    // The object named T does not add its members.
    EXPECT_EQ(Run("r = IsEmpty(Twice)"), "Boolean:True");
}

TEST_F(TEngineFixture, ForEachOverACollectionAndAnArray) {
    TComPtr<TTestList> list(new TTestList);
    site.Classes.insert("test.list", [&] { return TComPtr<IDispatch>(list.get()); });
    EXPECT_EQ(Run("Set l = CreateObject(\"Test.List\")\nl.Add 1: l.Add \"b\": l.Add 3\n"
                  "For Each v In l: r = r & v: Next"),
              "String:1b3");
    EXPECT_EQ(Run("For Each v In 5: Next"), "error 451 'Object not a collection' line 1");
    EXPECT_EQ(Run("For Each v In T: Next"), "error 451 'Object not a collection' line 1");
}

TEST_F(TEngineFixture, CreateObjectAndDialogsGoToTheSite) {
    EXPECT_EQ(Run("Set x = CreateObject(\"No.Such\")"),
              "error 429 'ActiveX component can't create object: 'No.Such'' line 1");
    EXPECT_EQ(Run("MsgBox \"hi\""), "error 70 'Permission denied' line 1");
    site.UI = true;
    site.MessageResult = 6;
    site.InputResult = QStringLiteral("typed");
    EXPECT_EQ(Run("r = MsgBox(\"Go?\", vbYesNo, \"Ask\") = vbYes"), "Boolean:True");
    EXPECT_EQ(Run("r = Empty: MsgBox \"Done\", , \"Left out\""), "Empty:");
    EXPECT_EQ(Run("r = InputBox(\"Name\", \"T\", \"d\")"), "String:typed");
    site.InputResult.reset();
    EXPECT_EQ(Run("r = InputBox(\"Name\")"), "String:");
    EXPECT_EQ(site.Shown,
              QStringList({"Ask|Go?|4", "Left out|Done|0", "T|Name|d", "VBScript|Name|"}));
}

TEST(VBRegExp, PatternTestExecuteReplace) {
    const std::pair<const char*, const char*> cases[] = {
        {"Set re = New RegExp: re.Pattern = \"^\\d+$\": r = re.Test(\"123\") & re.Test(\"12a\")",
         "String:TrueFalse"},
        {"Set re = New RegExp: re.Pattern = \"a\": re.IgnoreCase = True: r = re.Test(\"CAT\")",
         "Boolean:True"},
        {"Set re = New RegExp: re.Pattern = \"o\": r = re.Replace(\"foo boo\", \"0\")",
         "String:f0o boo"},
        {"Set re = New RegExp: re.Pattern = \"o\": re.Global = True: r = re.Replace(\"foo boo\", "
         "\"0\")",
         "String:f00 b00"},
        {"Set re = New RegExp: re.Pattern = \"(\\w+)@(\\w+)\": r = re.Replace(\"ann@host\", \"$2 "
         "at $1 ($&)\")",
         "String:host at ann (ann@host)"},
        {"Set re = New RegExp: re.Pattern = \"(\\d)(x)?\": re.Global = True\n"
         "Set ms = re.Execute(\"a1b2x\")\n"
         "For Each m In ms: r = r & m.FirstIndex & \":\" & m.Value & \":\" & m.Length & \":\" & "
         "m.SubMatches(0) & IsEmpty(m.SubMatches(1)) & \" \": Next\nr = ms.Count & \" \" & r",
         "String:2 1:1:1:1True 3:2x:2:2False "},
        {"Set re = New RegExp: re.Pattern = \"^b\": re.Multiline = True: r = re.Test(\"a\" & vbLf "
         "& \"b\")",
         "Boolean:True"},
        {"Set re = New RegExp: re.Pattern = \"(\": r = re.Test(\"x\")",
         "error 5017 'Syntax error in regular expression' line 1"},
        {"Set re = CreateObject(\"VBScript.RegExp\"): r = TypeName(re)", "String:IRegExp2"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(RunForR(QString::fromUtf8(code)), QString::fromUtf8(expected)) << code;
    }
}

TEST(VBEngine, RegisteredUnderItsLanguageName) {
    RegisterVBScriptEngine();
    ASSERT_TRUE(HasScriptEngine("vbscript"));
    TFakeSite site;
    std::unique_ptr<IScriptEngine> engine = CreateScriptEngine("VBScript", site);
    engine->AddCode("Function Twice(ByRef n)\nn = n * 2\nTwice = n\nEnd Function");
    Variant args[1] = {Variant(static_cast<int16_t>(4))};
    EXPECT_EQ(engine->Run("Twice", args), Variant(static_cast<int16_t>(8)));
    EXPECT_EQ(args[0], Variant(static_cast<int16_t>(8))); // by reference
}
