// The JScript engine as rule scripts use it: automation objects, values crossing in both
// directions, JScript's own globals and error properties.

#include "ScriptHostFixture.h"
#include "platform/automation/LateBinding.h"

#include <QDateTime>

namespace {

TEST_F(ScriptHostTest, AutomationObjectsAreBuiltFromTheirTypeInformation) {
    // Each member is looked up by name in the object's type information, without letter case, so
    // obj.name, obj.NAME and obj.Name are one property.
    Host.AddObject("obj", TComPtr<IDispatch>(new TTestObject()));
    Host.AddCode(R"(function f() {
        obj.Name = 'first';
        var keys = [];
        for (var k in obj) keys.push(k);
        var out = [obj.Twice(21), obj.name, obj.NAME, typeof obj.Twice, typeof obj.Calls,
                   obj.MakeChild().Twice(2), typeof obj.NoSuchMember, String(obj), keys.length,
                   'twice' in obj];
        obj.name = 'second';
        out.push(obj.Name);
        return out.join('|');
    })");
    // for-in lists no members, yet the in operator finds "twice"; String(obj) gives "[object]",
    // and a missing member reads as undefined.
    EXPECT_EQ(Host.Run("f").ToString(),
              "42|first|first|function|number|4|undefined|[object]|0|true|second");
}

TEST_F(ScriptHostTest, AddMembersMakesMembersGlobalAndTheFirstObjectKeepsAName) {
    TComPtr<IDispatch> first(new TTestObject());
    TComPtr<IDispatch> second(new TTestObject());
    OlePut(first.get(), "Name", Variant("first"));
    OlePut(second.get(), "Name", Variant("second"));
    // Both objects are added with global members, yet the bare Name reads and writes the first
    // only, as a.Name and b.Name show.
    Host.AddObject("a", first, true);
    Host.AddObject("b", second, true);
    // With false, c adds no globals, so the bare Name and Twice still resolve to the first object.
    Host.AddObject("c", TComPtr<IDispatch>(new TTestObject()), false);
    Host.AddCode(R"(function f() {
        var before = Name;
        Name = 'changed';
        return [Twice(4), before, a.Name, b.Name, typeof Calls].join('|');
    })");
    EXPECT_EQ(Host.Run("f").ToString(), "8|first|changed|second|number");
}

TEST_F(ScriptHostTest, AutomationErrorsAreCatchableWithNumberAndDescription) {
    Host.AddObject("obj", TComPtr<IDispatch>(new TTestObject()));
    Host.AddCode("function caught() {\n"
                 "  try { obj.Fail('boom'); } catch (e) {\n"
                 "    return [e.number, e.description, e.message, e instanceof Error].join('|');\n"
                 "  }\n"
                 "}\n"
                 "function uncaught() {\n"
                 "  var x = 1;\n"
                 "  obj.Fail('bang');\n"
                 "}\n"
                 "function builtin() { try { undefinedName; } catch (e) {\n"
                 "  return [e.number, e.description === e.message].join('|'); } }\n");
    // The text given to Fail reaches both description and message, and the error is a JScript
    // Error.
    EXPECT_EQ(Host.Run("caught").ToString(), "-2147467259|boom|boom|true");
    const TScriptErrorInfo error = ErrorOf([&] { Host.Run("uncaught"); });
    EXPECT_EQ(error.Description, "bang");
    EXPECT_EQ(error.Source, "QVTestLib.TestObject");
    EXPECT_EQ(error.Line, 8) << "the line of the script's call, not of the engine's glue";
    // A name that is not defined raises an error whose description and message are the same text.
    EXPECT_EQ(Host.Run("builtin").ToString(), "-2146823279|true");
}

TEST_F(ScriptHostTest, ValuesCrossBetweenVariantsAndScriptValues) {
    Host.AddCode(R"(
        function types() {
            var out = [];
            for (var i = 0; i < arguments.length; ++i) {
                var v = arguments[i];
                out.push(v instanceof Date ? 'date ' + v.getFullYear() + '-' + (v.getMonth() + 1) + '-' + v.getDate() + ' ' + v.getHours() + ':' + v.getMinutes()
                         : v === null ? 'null' : typeof v + ' ' + String(v));
            }
            return out.join('|');
        }
        function give(kind) {
            switch (kind) {
            case 'int': return 7;
            case 'big': return 4294967296;
            case 'frac': return 1.5;
            case 'text': return 'x';
            case 'bool': return true;
            case 'null': return null;
            case 'none': return undefined;
            case 'date': return new Date(2020, 0, 2, 12, 0, 0);
            case 'array': return [1, 'a', [2]];
            }
        })");
    std::vector<Variant> args = {
        Variant(int32_t(3)), Variant(2.5), Variant("s"),           Variant(true),
        Variant::Null(),     Variant(),    Variant::Date(43832.5), Variant::Currency(15000)};
    // Null becomes null and an empty Variant undefined; a date value arrives as a Date, and the
    // currency 15000 as the number 1.5, scaled down by 10000.
    EXPECT_EQ(Host.Run("types", args).ToString(),
              "number 3|number 2.5|string s|boolean true|null|undefined undefined|"
              "date 2020-1-2 12:0|number 1.5");

    auto give = [&](const char* Kind) {
        Variant kind(Kind);
        // One argument, passed as a span over the single Variant.
        return Host.Run("give", std::span(&kind, 1));
    };
    EXPECT_EQ(give("int"), Variant(int32_t(7)));
    // 4294967296 does not fit in an int32_t, so it comes back as a double while 7 comes back as an
    // integer.
    EXPECT_EQ(give("big"), Variant(4294967296.0));
    EXPECT_EQ(give("frac"), Variant(1.5));
    EXPECT_EQ(give("text"), Variant("x"));
    EXPECT_EQ(give("bool"), Variant(true));
    EXPECT_TRUE(give("null").IsNull());
    EXPECT_TRUE(give("none").IsEmpty());
    // The Date built in the script converts back to the date value that was passed into types.
    EXPECT_EQ(give("date"), Variant::Date(43832.5));
    const Variant array = give("array");
    ASSERT_TRUE(array.IsArray());
    // A JScript array comes back as a safe array with bounds 0 to 2; its nested array stays an
    // array.
    EXPECT_EQ(array.VArray().HighBound(), 2);
    EXPECT_EQ(array.VArray().At({1}), Variant("a"));
    EXPECT_TRUE(array.VArray().At({2}).IsArray());
}

TEST_F(ScriptHostTest, JScriptGlobalsReachHostClassesAndCollections) {
    Host.AddCode(R"(function f() {
        var d = new ActiveXObject('Scripting.Dictionary');
        d.Add('b', 2);
        d.Add('a', 1);
        var keys = [];
        for (var e = new Enumerator(d); !e.atEnd(); e.moveNext()) keys.push(e.item());
        var items = new VBArray(d.Items());
        var created;
        try { new ActiveXObject('No.Such.Class'); } catch (x) { created = x.number + ' ' + x.description; }
        return [ScriptEngine(), keys.join(','), items.toArray().join(','), items.lbound(),
                items.ubound(), items.dimensions(), d.Count, created].join('|');
    })");
    // Enumerator and VBArray both keep insertion order; the VBArray has one dimension from 0 to 1,
    // and a failed ActiveXObject gives a catchable number and description.
    EXPECT_EQ(Host.Run("f").ToString(),
              "JScript|b,a|2,1|0|1|1|2|-2146827859 Automation server can't create object");
    const TScriptErrorInfo error =
        ErrorOf([&] { RunCode("function g() { new ActiveXObject('Nope'); }", "g"); });
    // Uncaught, the same failure reaches the host with the same description.
    EXPECT_EQ(error.Description, "Automation server can't create object");
}

TEST_F(ScriptHostTest, ScriptObjectsGivenToAutomationComeBackAsThemselves) {
    Host.AddCode(R"(function f() {
        var d = new ActiveXObject('Scripting.Dictionary');
        var agent = { name: 'Åsa', greet: function (who) { return 'hi ' + who; } };
        d.Add('agent', agent);
        var back = d.Item('agent');
        return [back === agent, back.name, back.greet('you')].join('|');
    })");
    // A script object stored in the dictionary comes back identical under ===, not as a wrapper.
    EXPECT_EQ(Host.Run("f").ToString(), "true|Åsa|hi you");

    // Automation code may call a script object it was given, while its engine lives.
    Host.AddCode("var keeper = new ActiveXObject('Scripting.Dictionary');\n"
                 "keeper.Add('o', { n: 2, twice: function (x) { return x * this.n; } });\n"
                 "function o() { return keeper.Item('o'); }");
    // keeper is global, so the object it holds outlives the call that returns it.
    const Variant object = Host.Run("o");
    ASSERT_EQ(object.VType(), VT_DISPATCH);
    std::vector<Variant> args = {Variant(int32_t(21))};
    // Called from outside the engine, twice runs with this bound to the object, so it reads n as
    // 2.
    EXPECT_EQ(OleCall(object.VDispatch(), "twice", args), Variant(int32_t(42)));
    EXPECT_EQ(OleGet(object.VDispatch(), "n"), Variant(int32_t(2)));
    Host.Reset();
    // After Reset, the returned reference still exists, but any call through it raises EOleError.
    EXPECT_THROW(OleGet(object.VDispatch(), "n"), EOleError) << "the engine is gone";
}

} // namespace

namespace {

TEST_F(ScriptHostTest, ScriptsMayTakeTheNamesOfJScriptsGlobals) {
    // A script's own function and variable take precedence over the engine's Enumerator and
    // ScriptEngine, while VBArray, which it leaves alone, is still a function.
    EXPECT_EQ(RunCode("function Enumerator() { return 'own'; }\n"
                      "var ScriptEngine = 'mine';\n"
                      "function f() { return Enumerator() + ScriptEngine + typeof VBArray; }")
                  .ToString(),
              "ownminefunction");
}

} // namespace
