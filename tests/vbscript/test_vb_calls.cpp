// Procedures, arguments by reference and by value, and classes.

#include "VBTestSupport.h"
#include "platform/scripthost/HostClasses.h"

#include <gtest/gtest.h>

namespace {

// Nine lines of procedures shared by the by-reference cases: Bump takes its argument by reference
// implicitly, BumpVal takes a copy, and AddOne both changes its ByRef argument and returns the new
// value.
const char* const Bump = "Sub Bump(n)\nn = n + 1\nEnd Sub\n"
                         "Sub BumpVal(ByVal n)\nn = n + 1\nEnd Sub\n"
                         "Function AddOne(ByRef n)\nn = n + 1\nAddOne = n\nEnd Function\n";

QString WithBump(const char* Code) {
    return QString::fromUtf8(Bump) + QString::fromUtf8(Code);
}

} // namespace

TEST(VBCalls, ByReferenceIsTheDefault) {
    // Each pair is one-line script code and the expected "subtype:text" of r; x is read back after
    // the call to see whether the callee's change reached the caller.
    const std::pair<const char*, const char*> cases[] = {
        {"x = 1: Bump x: r = x", "Integer:2"},
        {"x = 1: Call Bump(x): r = x", "Integer:2"},
        {"x = 1: Bump (x): r = x", "Integer:1"}, // parentheses pass a copy
        {"x = 1: Bump(x): r = x", "Integer:1"},  // so does Name(x) as a statement
        {"x = 1: BumpVal x: r = x", "Integer:1"},
        {"x = 1: y = AddOne(x): r = x & y", "String:22"},
        {"x = 1: y = AddOne((x)): r = x & y", "String:12"},
        {"Dim a(2): a(1) = 5: Bump a(1): r = a(1)", "Integer:6"}, // array elements too
        {"Const C = 1: Bump C: r = C", "Integer:1"},
        {"r = 1: Bump r + 0", "Integer:1"},
        {"x = 3: y = AddOne(x * 2.5): r = x & \"/\" & y", "String:3/8.5"}, // arithmetic, by value
    };
    for (const auto& [code, expected] : cases) {
        // The failing code is streamed into the failure message so a broken case can be told apart
        // from the others.
        EXPECT_EQ(RunForR(WithBump(code)), QString::fromUtf8(expected)) << code;
    }
}

TEST(VBCalls, FunctionsAndSubs) {
    RunCodeTable({
        {"recursion",
         "Function Fact(n)\nIf n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\nr = "
         "Fact(10)",
         "Long:3628800"},
        {"function without parentheses", "Function Seven\nSeven = 7\nEnd Function\nr = Seven + 1",
         "Integer:8"},
        {"exit function keeps result",
         "Function F()\nF = 1\nExit Function\nF = 2\nEnd Function\nr = F()", "Integer:1"},
        {"exit sub", "Dim r\nSub S()\nr = 1\nExit Sub\nr = 2\nEnd Sub\nS", "Integer:1"},
        {"locals are local", "x = 1\nSub S()\nDim x\nx = 5\nEnd Sub\nS\nr = x", "Integer:1"},
        {"undeclared in a sub writes the global", "x = 1\nSub S()\nx = 5\nEnd Sub\nS\nr = x",
         "Integer:5"},
        {"declared after use", "r = Later(2)\nFunction Later(n)\nLater = n * 3\nEnd Function",
         "Integer:6"},
        {"wrong argument count", "Sub S(a)\nEnd Sub\nS 1, 2",
         "error 450 'Wrong number of arguments or invalid property assignment' line 3"},
        {"unknown function", "r = Nope(1)", "error 13 'Type mismatch: 'Nope'' line 1"},
        {"call with a expression argument", "Dim r\nSub S(a, b)\nr = a & b\nEnd Sub\nS (1) + 2, 3",
         "String:33"},
        {"getref", "Function Sq(n)\nSq = n * n\nEnd Function\nSet f = GetRef(\"Sq\")\nr = f(7)",
         "Integer:49"},
    });
}

// A call site remembers what a name that is no variable called; names the script declares
// afterwards (a procedure, a global variable) take its place from the next call on.
TEST(VBCalls, NamesDeclaredLaterReplaceWhatACallSiteFound) {
    // Each case calls the same procedure before and after ExecuteGlobal declares a name over a
    // built-in; the second result must come from the new declaration, not the one the call site
    // saw first.
    RunCodeTable({
        {"procedure over a built-in function",
         "Function Twice(s)\nTwice = Len(s) * 2\nEnd Function\nr = Twice(\"abc\")\n"
         "ExecuteGlobal \"Function Len(x)\" & vbLf & \"Len = 100\" & vbLf & \"End Function\"\n"
         "r = r & \",\" & Twice(\"abc\")",
         "String:6,200"},
        {"procedure over a built-in constant",
         "Function Sep()\nSep = vbTab\nEnd Function\nr = Len(Sep())\n"
         "ExecuteGlobal \"Function vbTab()\" & vbLf & \"vbTab = 7\" & vbLf & \"End Function\"\n"
         "r = r & Sep()",
         "String:17"},
        {"global array over a built-in function",
         "Function Pick()\nPick = Hex(255)\nEnd Function\nr = Pick()\n"
         "ExecuteGlobal \"Dim Hex(300): Hex(255) = 1\"\nr = r & Pick()",
         "String:FF1"},
    });
}

TEST(VBCalls, ObjectsCalledWithoutArguments) {
    RunCodeTable({
        // A reference from GetRef runs its procedure as a statement, with empty parentheses
        // and through Call.
        {"getref as statements",
         "Dim r\nSub S\nr = r + 1\nEnd Sub\nSet f = GetRef(\"S\")\nf\nf()\nCall f()\nCall f",
         "Integer:4"},
        {"getref of a function, no arguments",
         "Function Two\nTwo = 2\nEnd Function\nSet f = GetRef(\"Two\")\nr = f() + 1", "Integer:3"},
        {"getref with arguments as a statement",
         "Dim r\nSub Add(a, b)\nr = a + b\nEnd Sub\nSet f = GetRef(\"Add\")\nf 2, 3", "Integer:5"},
        // "x()" of an object calls its default member; of a plain value it is the value.
        {"default member",
         "Class C\nPublic Default Function D\nD = \"d\"\nEnd Function\nEnd Class\n"
         "Set x = New C\nr = x() & TypeName(x)",
         "String:dC"},
        {"plain value", "x = 5\nr = x()", "Integer:5"},
        {"object without a default member", "Class C\nEnd Class\nSet x = New C\nr = x()",
         "error 438 'Object doesn't support this property or method' line 4"},
        {"getref of nothing", "Set f = GetRef(\"Nope\")",
         "error 5 'Invalid procedure call or argument' line 1"},
    });
}

// A Dictionary lookup is given its key where the key lives (an array element, a variable, a
// temporary): a key the lookup adds must be the dictionary's own, and a key expression that
// drops the dictionary must not end it before the lookup.
TEST(VBCalls, DictionaryLookupsKeepTheKeysTheyAdd) {
    // A host site for these runs only, so CreateObject can build a dictionary from the factory
    // registered below.
    TFakeSite site;
    // The name is registered in lowercase while the scripts ask for "Scripting.Dictionary"; each
    // invocation of the lambda builds a fresh dictionary.
    site.Classes.insert("scripting.dictionary", [] { return CreateDictionary(); });
    const TCodeCase cases[] = {
        {"added from an array element",
         "Dim K(1)\nK(0) = \"abc\"\nx = D(K(0))\nK(0) = \"xyz\"\n"
         "r = D.Count & D.Exists(\"abc\") & D.Exists(K(0)) & D.Keys()(0)",
         "String:1TrueFalseabc"},
        {"added from a variable and a temporary",
         "k = \"q\"\nx = D.Item(k)\nk = Empty\nx = D(\"a\" & \"b\")\n"
         "r = Join(D.Keys(), \",\") & IsEmpty(D(\"q\"))",
         "String:q,abTrue"},
        {"an object key",
         "Class C\nEnd Class\nSet o = New C\nx = D(o)\nSet o = Nothing\n"
         "r = TypeName(D.Keys()(0))",
         "String:C"},
        {"text mode", "D.CompareMode = 1\nD.Add \"Key\", 7\nk = \"KEY\"\nr = D(k) & D.Exists(k)",
         "String:7True"},
        {"key expression drops the dictionary",
         "Function Pick()\nSet D = Nothing\nPick = \"a\"\nEnd Function\n"
         "D.Add \"a\", 5\nr = D(Pick()) & TypeName(D)",
         "String:5Nothing"},
        {"index whose default value drops the dictionary",
         "Class C\nPublic Default Property Get V\nSet D = Nothing\nV = 1\nEnd Property\n"
         "End Class\nDim K(1)\nK(1) = \"b\"\nD.Add \"b\", 6\nSet o = New C\n"
         "r = D(K(o)) & TypeName(D)",
         "String:6Nothing"},
    };
    for (const TCodeCase& c : cases) {
        EXPECT_EQ(RunForR(QStringLiteral("Set D = CreateObject(\"Scripting.Dictionary\")\n") +
                              QString::fromUtf8(c.Code),
                          &site),
                  QString::fromUtf8(c.Expected))
            << c.Name;
    }
}

TEST(VBCalls, Classes) {
    const char* account =
        "Class Account\n"
        "  Private FBalance\n"
        "  Public Owner\n"
        "  Private Sub Class_Initialize()\n    FBalance = 100\n  End Sub\n"
        "  Public Property Get Balance()\n    Balance = FBalance\n  End Property\n"
        "  Public Property Let Balance(v)\n    If v < 0 Then Err.Raise 5\n    FBalance = v\n  End "
        "Property\n"
        "  Public Function Deposit(n)\n    FBalance = FBalance + n\n    Set Deposit = Me\n  End "
        "Function\n"
        "  Public Default Function Describe()\n    Describe = Owner & \":\" & FBalance\n  End "
        "Function\n"
        "End Class\n";
    const std::pair<const char*, const char*> cases[] = {
        {"Set a = New Account: r = a.Balance", "Integer:100"},
        {"Set a = New Account: a.Balance = 5: r = a.Balance", "Integer:5"},
        {"Set a = New Account: a.Owner = \"ann\": r = a.Describe()", "String:ann:100"},
        {"Set a = New Account: a.Owner = \"bo\": r = \"<\" & a & \">\"", "String:<bo:100>"},
        {"Set a = New Account: r = a.Deposit(5).Deposit(6).Balance", "Integer:111"},
        {"Set a = New Account: r = TypeName(a)", "String:Account"},
        {"Set a = New Account: Set b = a: b.Owner = \"x\": r = a.Owner", "String:x"},
        {"Set a = New Account: Set b = New Account: r = (a Is b) & (a Is a)", "String:FalseTrue"},
        {"Set a = New Account: r = a.FBalance",
         "error 438 'Object doesn't support this property or method: 'FBalance'' line 22"},
        {"Set a = New Account: a.Balance = -1",
         "error 5 'Invalid procedure call or argument' line 11"},
        {"Set a = Nothing: r = a Is Nothing", "Boolean:True"},
        {"Set a = New Account\nWith a\n.Owner = \"w\"\n.Balance = 7\nr = .Describe\nEnd With",
         "String:w:7"},
        {"Set a = New Nope", "error 506 'Class not defined: 'Nope'' line 22"},
        {"a = 1: Set a = 2", "error 424 'Object required' line 22"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(RunForR(QString::fromUtf8(account) + QString::fromUtf8(code)),
                  QString::fromUtf8(expected))
            << code;
    }
}

TEST(VBCalls, PropertySetAndExitProperty) {
    const char* holder =
        "Class Box\n"
        "  Private FItem\n"
        "  Public Property Set Item(v)\n    Set FItem = v\n  End Property\n"
        "  Public Property Get Item()\n"
        "    If IsEmpty(FItem) Then\n      Set Item = Nothing\n      Exit Property\n"
        "    End If\n    Set Item = FItem\n  End Property\n"
        "  Public Name\n"
        "End Class\n";
    // In the third case Box keeps a reference to itself; the final Set b.Item = Nothing removes it
    // after the comparison has run.
    const std::pair<const char*, const char*> cases[] = {
        {"Set b = New Box: r = b.Item Is Nothing", "Boolean:True"},
        {"Set b = New Box: Set c = New Box: c.Name = \"inner\"\nSet b.Item = c: r = b.Item.Name",
         "String:inner"},
        {"Set b = New Box: Set b.Item = b: r = b.Item Is b: Set b.Item = Nothing", "Boolean:True"},
        {"Public p\nPrivate q\np = 1: q = 2: r = p + q", "Integer:3"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(RunForR(QString::fromUtf8(holder) + QString::fromUtf8(code)),
                  QString::fromUtf8(expected))
            << code;
    }
}

TEST(VBCalls, ClassTerminateRunsWhenTheLastReferenceGoes) {
    // Class_Terminate and Use write the undeclared log, which therefore is the global variable.
    const char* code =
        "Class Probe\n"
        "  Private Sub Class_Terminate()\n    log = log & \"T\"\n  End Sub\n"
        "End Class\n"
        "Sub Use()\n  Dim p\n  Set p = New Probe\n  log = log & \"U\"\nEnd Sub\n"
        "log = \"\"\nSet a = New Probe\nSet b = a\nSet a = Nothing\nlog = log & \"1\"\n"
        "Set b = Nothing\nUse\nr = log";
    // Dropping a while b still holds the object runs nothing, so "1" comes first. Releasing b adds
    // "T", and Use adds "U" and then "T" when its local p goes out of scope.
    EXPECT_EQ(RunForR(code), "String:1TUT");
}
