// A reset of the JScript host gives the next code a fresh global scope, whatever the code before
// it did to the globals and the built-in objects, and the host works as before afterwards.

#include "ScriptHostFixture.h"
#include "platform/scripthost/JScriptSource.h"

namespace {

// What the code after a reset sees of everything the rules below may change.
constexpr char Probe[] = R"(function probe() {
    var global = this;
    function kind(name) { return name + ':' + typeof global[name] + ':' + (name in global); }
    var iterated = [];
    for (var item of [1, 2]) iterated.push(item);
    return [
        kind('leakVar'), kind('leakFn'), kind('leakImplicit'), kind('leakThis'), kind('loopVar'),
        kind('blockFn'), kind('namedExpr'), kind('exprHolder'), kind('fixedGlobal'),
        kind('obj'), kind('Twice'),
        ({}).polluted, [].polluted, ''.polluted, ({}).fixedProto, Function.prototype.extra,
        [1, 2].map(function (x) { return x * 2; }).join('-'), 'abc'.toUpperCase(),
        Math.floor(1.5), JSON.stringify({ a: 1 }), typeof Date, new Date(0).getTime(),
        [3, 4].join('+'), ({}).hasOwnProperty('x'), iterated.join(','), [...[5, 6]].length,
        Object.isExtensible(this), Object.isFrozen(Array.prototype),
        Object.getPrototypeOf(Array.prototype) === Object.prototype,
        Object.keys(this).join(','), Object.getOwnPropertyNames(Object.prototype).sort().join(','),
        RegExp.$1, RegExp.lastMatch, RegExp.index, 'a,b'.split(',').length,
        typeof ActiveXObject, ScriptEngine(), new Error('e').number, typeof Math.floor.cache,
        Object.keys(Math).length, Object.getPrototypeOf(String.prototype) === Object.prototype,
        typeof probeObj.Twice.cache, typeof probeObj.Twice.prototype.more, probeObj.Twice(2)
    ].join('|');
})";

struct TRuleCase {
    const char* What;
    const char* Rule;
};

const TRuleCase RuleCases[] = {
    {"globals by var, function, implicit and this",
     "var leakVar = 1; function leakFn() {} leakImplicit = 2; this.leakThis = 3;"},
    {"globals in loops, blocks and function expressions",
     "for (var loopVar = 0; loopVar < 2; loopVar++) {}\n"
     "if (true) { function blockFn() {} }\n"
     "var exprHolder = function namedExpr() {}, other = [1, 2]\n"
     "leakImplicit = 3"},
    {"prototype properties added and replaced",
     "Object.prototype.polluted = 1; Array.prototype.polluted = 2; String.prototype.polluted = 3;"
     "Array.prototype.map = null; String.prototype.toUpperCase = function () { return 'x'; };"
     "Function.prototype.extra = 1;"},
    {"built-ins replaced and deleted",
     "Math.floor = function () { return 99; }; JSON = null; delete Date;"
     "delete Array.prototype.join; delete Object.prototype.hasOwnProperty;"},
    {"a prototype's parent changed", "Object.setPrototypeOf(Array.prototype, null);"},
    {"iteration replaced",
     "Array.prototype[Symbol.iterator] = function () { return [].values(); };"
     "Object.getPrototypeOf([][Symbol.iterator]()).next = function () { return { done: true }; };"},
    {"built-in functions, attributes and prototypes changed by assignment",
     "Math.floor.cache = 1; Object.defineProperty(Math, 'round', { enumerable: true });"
     "String.prototype.__proto__ = null;"},
    {"the functions of an automation object",
     "obj.Twice.cache = 1; obj.Twice.prototype.more = 2; obj.Twice.call = null;"},
    {"the last match of a regular expression", "/(b)c/.exec('abcd');"},
    {"properties that cannot be deleted",
     "Object.defineProperty(this, 'fixedGlobal', { value: 1 });"
     "Object.defineProperty(Object.prototype, 'fixedProto', { value: 2 });"},
    {"a frozen prototype", "Object.freeze(Array.prototype);"},
    {"a global object that takes no more properties", "Object.preventExtensions(this);"},
    {"the engine's own globals replaced",
     "ActiveXObject = 1; ScriptEngine = function () { return 'x'; }; Error.prototype.number = 0;"},
};

class JScriptResetTest : public ScriptHostTest {
protected:
    QString ProbeAfterReset() {
        Host.Reset();
        Host.AddObject("probeObj", TComPtr<IDispatch>(new TTestObject()));
        Host.AddCode(Probe);
        return Host.Run("probe").ToString();
    }
};

TEST_F(JScriptResetTest, NothingARuleDidIsVisibleAfterAReset) {
    const QString fresh = ProbeAfterReset();
    ASSERT_TRUE(fresh.startsWith("leakVar:undefined:false|")) << fresh.toStdString();
    // Back to back, and with the host's idle time between pops.
    for (const bool idle : {false, true}) {
        for (const TRuleCase& rule : RuleCases) {
            SCOPED_TRACE(std::string(rule.What) + (idle ? ", idle between" : ""));
            Host.Reset();
            Host.AddObject("obj", TComPtr<IDispatch>(new TTestObject()), true);
            Host.AddCode(rule.Rule);
            if (idle) {
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(ProbeAfterReset(), fresh);
        }
    }
}

TEST_F(JScriptResetTest, ResetReleasesTheNamedObjectsAndTheObjectsScriptsReached) {
    // The second code leaves the engine unfit for reuse: its objects go at the reset all the
    // same, the engine itself later.
    for (const char* code : {"var child = obj.MakeChild();",
                             "var child = obj.MakeChild(); Object.freeze(Array.prototype);"}) {
        SCOPED_TRACE(code);
        const int before = TTestObject::Alive.load();
        Host.AddObject("obj", TComPtr<IDispatch>(new TTestObject()), true);
        Host.AddCode(code);
        EXPECT_EQ(TTestObject::Alive.load(), before + 2);
        Host.Reset();
        EXPECT_EQ(TTestObject::Alive.load(), before);
        QCoreApplication::processEvents();
    }
}

TEST_F(JScriptResetTest, CodeWithASyntaxErrorLeavesNoGlobalsAfterAReset) {
    Host.Reset();
    EXPECT_THROW(Host.AddCode("var notKept = 1;\nfunction notKeptFn() {}\nfunction ("),
                 EScriptError);
    Host.AddCode("function f() { return [typeof notKept, 'notKept' in this,"
                 " 'notKeptFn' in this].join(); }");
    EXPECT_EQ(Host.Run("f").ToString(), "undefined,false,false");
}

TEST_F(JScriptResetTest, ErrorsAndTheTimeOutWorkAfterResets) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Host.Reset();
        Host.AddCode("function f() {\n  var x = 1;\n  null.member;\n}");
        const TScriptErrorInfo error = ErrorOf([&] { Host.Run("f"); });
        EXPECT_EQ(error.Line, 3);
        EXPECT_EQ(error.Text, "  null.member;");
        EXPECT_EQ(Host.Error().Line(), 3);
        EXPECT_NE(Host.Error().Number(), 0);

        Host.Reset();
        EXPECT_EQ(Host.Error().Number(), 0);
        Host.SetTimeout(100);
        Host.AddCode("function spin() { for (;;) {} }\nfunction g() { return 'ran'; }");
        const TScriptErrorInfo stopped = ErrorOf([&] { Host.Run("spin"); });
        EXPECT_EQ(stopped.Description, ScriptTimeoutDescription(100));
        EXPECT_EQ(Host.Run("g").ToString(), "ran");
        Host.SetTimeout(10000);
    }
}

TEST_F(JScriptResetTest, ASecondBlockReportsItsOwnLines) {
    Host.Reset();
    Host.AddCode("var a = 1;\nvar b = 2;\nfunction first() { return a + b; }");
    Host.AddCode("\nfunction second() {\n  undefinedName();\n}");
    const TScriptErrorInfo error = ErrorOf([&] { Host.Run("second"); });
    EXPECT_EQ(error.Line, 3);
    EXPECT_EQ(error.Text, "  undefinedName();");
    EXPECT_EQ(Host.Run("first").ToInt32(), 3);
}

} // namespace

namespace {

// The names a block declares on the global object, as the engine is told them beforehand so
// that a reset can delete them (a name missed makes the reset replace the engine).
TEST(JScriptGlobalNamesTest, FindsTheTopLevelVarAndFunctionNamesOnly) {
    struct TCase {
        const char* Code;
        QStringList Names;
    };
    const TCase cases[] = {
        {"var a = 1, b = f(1, 2), c;\nfunction g() { var inner; }", {"g", "a", "b", "c"}},
        {"for (var i = 0, j; i < 2; i++) {}\nfor (var k in o) {}", {"i", "j", "k"}},
        {"if (x) { function inBlock() {} }\nvar h = function named() {};",
         {"inBlock", "named", "h"}},
        {"var a = 1\nb = 2\nvar c = [1,\n 2]", {"a", "c"}},
        {"var o = { m() { var inMethod; } };\nvar f = () => { var inArrow; };\n"
         "class K { static { var inStatic; } n(x) { var inClassMethod; } }",
         {"o", "f"}},
        {"var { x, y } = o; let l = 1; const k = 2;", {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Code);
        QStringList names = JScriptCompatibleCode(QString::fromUtf8(test.Code), 1).GlobalNames;
        names.removeDuplicates();
        QStringList expected = test.Names;
        names.sort();
        expected.sort();
        EXPECT_EQ(names.join(','), expected.join(','));
    }
}

} // namespace
