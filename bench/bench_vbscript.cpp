// The VBScript engine: compile time of a 1,000-line rule file (the pop object compiles the rule
// file at every pop), and a set of small programs run side by side with the same programs in
// Lua 5.4, each doing the same work in both languages: a loop of arithmetic, string building
// with &, recursive calls of a global function, Dictionary access, a RegExp replace on 1,000
// strings, a 200-field contact record taken apart and put together again, and 100,000 lookups
// in a Dictionary of 1,000 keys. Each program is one call of an already compiled function Main;
// before a pair is timed, both languages' Main are run once and must return the same value.
#include "platform/scripthost/HostClasses.h"
#include "vbscript/VBParser.h"
#include "vbscript/VBScriptEngine.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <map>
#include <stdexcept>
#include <string>

namespace {

class TBenchSite : public IScriptSite {
public:
    TComPtr<IDispatch> CreateObject(const QString& ProgID) override {
        return CreateHostObject(ProgID);
    }
    bool AllowUI() const override { return false; }
    int32_t MessageBox(const QString&, int32_t, const QString&) override { return 1; }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// A rule file of the kind sites write, repeated with numbered names up to Lines lines.
QString RuleFile(int Lines) {
    static const char* const block = R"(' Pop rule %1
Function Rule%1(contactId, popEvent)
    Dim url, i, parts, total
    url = "https://crm.example/contact?id=" & Replace(contactId, " ", "%20")
    Select Case popEvent
    Case "new", "ringing"
        url = url & "&mode=new"
    Case "update"
        url = url & "&mode=edit"
    Case Else
        url = url & "&mode=view"
    End Select
    parts = Split("a,b,c,d", ",")
    total = 0
    For i = 0 To UBound(parts)
        If parts(i) <> "b" Then
            total = total + Len(parts(i)) * 2
        ElseIf i Mod 2 = 0 Then
            total = total - 1
        End If
    Next
    Do While total > 10
        total = total \ 2
    Loop
    If InStr(url, "new") > 0 And total >= 0 Then
        url = url & "&n=" & CStr(total)
    End If
    Rule%1 = url & "&t=" & FormatNumber(total * 1.5, 1)
End Function

)";
    QString text;
    int lines = 0;
    for (int n = 1; lines < Lines; ++n) {
        const QString piece = QString::fromUtf8(block).arg(n);
        text += piece;
        lines += static_cast<int>(piece.count(QLatin1Char('\n')));
    }
    return text;
}

void BM_CompileRuleFile(benchmark::State& State) {
    const QString text = RuleFile(1000);
    for (auto _ : State) {
        benchmark::DoNotOptimize(VB::ParseModule(text));
    }
    State.counters["lines"] = static_cast<double>(text.count(QLatin1Char('\n')));
}
BENCHMARK(BM_CompileRuleFile)->Unit(benchmark::kMicrosecond);

// AddCode as the pop object calls it: a fresh engine, compile, load and run the top level.
void BM_AddCodeRuleFile(benchmark::State& State) {
    const QString text = RuleFile(1000);
    TBenchSite site;
    for (auto _ : State) {
        std::unique_ptr<IScriptEngine> engine = CreateVBScriptEngine(site);
        engine->AddCode(text);
        benchmark::DoNotOptimize(engine);
    }
}
BENCHMARK(BM_AddCodeRuleFile)->Unit(benchmark::kMicrosecond);

// The programs, in both languages; each defines a function Main.
struct TProgram {
    const char* Name;
    const char* VBScript;
    const char* Lua;
};

const TProgram Programs[] = {
    {"Arithmetic", R"P(
Function Main()
    Dim i, s
    s = 0
    For i = 1 To 100000
        s = s + (i * 3) Mod 7 - i \ 5
    Next
    Main = s
End Function)P",
     R"P(function Main()
    local s = 0
    for i = 1, 100000 do
        s = s + (i * 3) % 7 - i // 5
    end
    return s
end)P"},
    {"StringBuilding", R"P(
Function Main()
    Dim i, s
    s = ""
    For i = 1 To 2000
        s = s & "item" & i & ";"
    Next
    Main = Len(s)
End Function)P",
     R"P(function Main()
    local s = ""
    for i = 1, 2000 do
        s = s .. "item" .. i .. ";"
    end
    return #s
end)P"},
    {"RecursiveCalls", R"P(
Function Fib(n)
    If n < 2 Then
        Fib = n
    Else
        Fib = Fib(n - 1) + Fib(n - 2)
    End If
End Function
Function Main()
    Main = Fib(20)
End Function)P",
     R"P(function Fib(n)
    if n < 2 then return n end
    return Fib(n - 1) + Fib(n - 2)
end
function Main()
    return Fib(20)
end)P"},
    {"Dictionary", R"P(
Function Main()
    Dim d, i, k, n
    Set d = CreateObject("Scripting.Dictionary")
    For i = 1 To 2000
        d.Add "key" & i, i
    Next
    n = 0
    For i = 1 To 2000
        k = "key" & i
        If d.Exists(k) Then n = n + d(k)
    Next
    Main = n
End Function)P",
     R"P(function Main()
    local d = {}
    for i = 1, 2000 do
        d["key" .. i] = i
    end
    local n = 0
    for i = 1, 2000 do
        local k = "key" .. i
        if d[k] ~= nil then n = n + d[k] end
    end
    return n
end)P"},
    {"RegExpReplace", R"P(
Function Main()
    Dim re, i, s, n
    Set re = New RegExp
    re.Pattern = "(\d+)-(\d+)"
    re.Global = True
    n = 0
    For i = 1 To 1000
        s = re.Replace("call " & i & "-" & (i * 7) & " from 555-" & i, "$2/$1")
        n = n + Len(s)
    Next
    Main = n
End Function)P",
     R"P(function Main()
    local n = 0
    for i = 1, 1000 do
        local s = string.gsub("call " .. i .. "-" .. (i * 7) .. " from 555-" .. i,
                              "(%d+)-(%d+)", "%2/%1")
        n = n + #s
    end
    return n
end)P"},
    // A rule's handling of a contact record of 200 fields "name=value" joined by "|": split it,
    // find each field's "=", take name and value apart, replace the value's blanks and join
    // the fields again. The record is made once, when the code is loaded.
    {"ContactRecord", R"P(
Dim Record
Function MakeRecord()
    Dim i, s
    s = "contactId=4711"
    For i = 2 To 200
        s = s & "|field" & i & "=value of field " & i
    Next
    MakeRecord = s
End Function
Record = MakeRecord()

Function Main()
    Dim fields, i, p, name, value
    fields = Split(Record, "|")
    For i = 0 To UBound(fields)
        p = InStr(fields(i), "=")
        name = Mid(fields(i), 1, p - 1)
        value = Replace(Mid(fields(i), p + 1), " ", "+")
        fields(i) = name & ":" & value
    Next
    Main = Join(fields, ";")
End Function)P",
     R"P(function MakeRecord()
    local s = "contactId=4711"
    for i = 2, 200 do
        s = s .. "|field" .. i .. "=value of field " .. i
    end
    return s
end
Record = MakeRecord()

function Main()
    local fields, n, start = {}, 0, 1
    while true do
        local at = string.find(Record, "|", start, true)
        n = n + 1
        if at == nil then
            fields[n] = string.sub(Record, start)
            break
        end
        fields[n] = string.sub(Record, start, at - 1)
        start = at + 1
    end
    for i = 1, n do
        local p = string.find(fields[i], "=", 1, true)
        local name = string.sub(fields[i], 1, p - 1)
        local value = string.gsub(string.sub(fields[i], p + 1), " ", "+")
        fields[i] = name .. ":" .. value
    end
    return table.concat(fields, ";")
end)P"},
    // 100,000 reads d(key) of a Dictionary of 1,000 keys, made when the code is loaded.
    {"Dictionary1000", R"P(
Dim D, Keys(999), i
Set D = CreateObject("Scripting.Dictionary")
For i = 0 To 999
    Keys(i) = "key" & i
    D.Add Keys(i), i
Next

Function Main()
    Dim i, n
    n = 0
    For i = 0 To 99999
        n = n + D(Keys(i Mod 1000))
    Next
    Main = n
End Function)P",
     R"P(D, Keys = {}, {}
for i = 0, 999 do
    Keys[i] = "key" .. i
    D[Keys[i]] = i
end

function Main()
    local n = 0
    for i = 0, 99999 do
        n = n + D[Keys[i % 1000]]
    end
    return n
end)P"},
};

// A program loaded into a VBScript engine.
class TVBProgram {
public:
    explicit TVBProgram(const TProgram& Program)
        : FEngine(CreateVBScriptEngine(FSite)) {
        FEngine->AddCode(QString::fromUtf8(Program.VBScript));
    }
    Variant Main() { return FEngine->Run(QStringLiteral("Main"), {}); }

private:
    TBenchSite FSite;
    std::unique_ptr<IScriptEngine> FEngine;
};

// A program loaded into a Lua state; raises std::runtime_error with Lua's message when the
// program does not load or Main fails.
class TLuaProgram {
public:
    explicit TLuaProgram(const TProgram& Program)
        : FLua(luaL_newstate()) {
        luaL_openlibs(FLua);
        if (luaL_dostring(FLua, Program.Lua) != LUA_OK) {
            const std::string error = lua_tostring(FLua, -1);
            lua_close(FLua);
            throw std::runtime_error(error);
        }
    }
    ~TLuaProgram() { lua_close(FLua); }
    TLuaProgram(const TLuaProgram&) = delete;
    TLuaProgram& operator=(const TLuaProgram&) = delete;

    // Calls Main and leaves its result on the stack.
    void CallMain() {
        lua_getglobal(FLua, "Main");
        if (lua_pcall(FLua, 0, 1, 0) != LUA_OK) {
            const std::string error = lua_tostring(FLua, -1);
            lua_pop(FLua, 1);
            throw std::runtime_error(error);
        }
    }
    void Main() {
        CallMain();
        lua_pop(FLua, 1);
    }
    // Main's result as text: a number in the form NumberText gives, anything else as Lua
    // converts it.
    QString MainText() {
        CallMain();
        const QString text = lua_type(FLua, -1) == LUA_TNUMBER
                                 ? NumberText(lua_tonumber(FLua, -1))
                                 : QString::fromUtf8(luaL_tolstring(FLua, -1, nullptr));
        lua_settop(FLua, 0);
        return text;
    }
    static QString NumberText(double Value) { return QString::number(Value, 'g', 17); }

private:
    lua_State* FLua;
};

// VBScript's result as text, numbers written as for Lua's.
QString VBText(const Variant& Value) {
    switch (Value.VType()) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_R4:
    case VT_R8:
    case VT_UI1:
        return TLuaProgram::NumberText(Value.ToDouble());
    default:
        return Value.ToString();
    }
}

// Empty when both languages' Main return the same value, else what differs. Each program is
// checked once per run of the benchmark.
std::string ResultMismatch(const TProgram& Program) {
    static std::map<const TProgram*, std::string> checked;
    if (const auto found = checked.find(&Program); found != checked.end()) {
        return found->second;
    }
    std::string mismatch;
    try {
        TVBProgram vb(Program);
        TLuaProgram lua(Program);
        const QString vbText = VBText(vb.Main());
        const QString luaText = lua.MainText();
        if (vbText != luaText) {
            mismatch = "results differ: VBScript " + vbText.left(200).toStdString() + ", Lua " +
                       luaText.left(200).toStdString();
        }
    } catch (const std::exception& error) {
        mismatch = std::string("the program fails: ") + error.what();
    }
    return checked.emplace(&Program, mismatch).first->second;
}

void BM_VBScript(benchmark::State& State, const TProgram& Program) {
    if (const std::string mismatch = ResultMismatch(Program); !mismatch.empty()) {
        State.SkipWithError(mismatch.c_str());
        return;
    }
    TVBProgram program(Program);
    for (auto _ : State) {
        benchmark::DoNotOptimize(program.Main());
    }
}

void BM_Lua(benchmark::State& State, const TProgram& Program) {
    if (const std::string mismatch = ResultMismatch(Program); !mismatch.empty()) {
        State.SkipWithError(mismatch.c_str());
        return;
    }
    TLuaProgram program(Program);
    for (auto _ : State) {
        program.Main();
    }
}

const bool Registered = [] {
    for (const TProgram& program : Programs) {
        benchmark::RegisterBenchmark((std::string("VBScript/") + program.Name).c_str(), BM_VBScript,
                                     program)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Lua/") + program.Name).c_str(), BM_Lua, program)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
