// The VBScript engine: compile time of a 1,000-line rule file (the pop object compiles the rule
// file at every pop), and a set of small programs run side by side with the same programs in
// Lua 5.4: a loop of arithmetic, string building with &, recursive calls, Dictionary access and
// a RegExp replace on 1,000 strings. Each program is one call of an already compiled function.
#include "platform/scripthost/HostClasses.h"
#include "vbscript/VBParser.h"
#include "vbscript/VBScriptEngine.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <stdexcept>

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
     R"P(local function Fib(n)
    if n < 2 then return n end
    return Fib(n - 1) + Fib(n - 2)
end
function Main()
    return Fib(20)
end)P"},
    {"Dictionary", R"P(
Function Main()
    Dim d, i, n
    Set d = CreateObject("Scripting.Dictionary")
    For i = 1 To 2000
        d.Add "key" & i, i
    Next
    n = 0
    For i = 1 To 2000
        If d.Exists("key" & i) Then n = n + d("key" & i)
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
        local v = d["key" .. i]
        if v ~= nil then n = n + v end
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
};

void BM_VBScript(benchmark::State& State, const TProgram& Program) {
    TBenchSite site;
    std::unique_ptr<IScriptEngine> engine = CreateVBScriptEngine(site);
    engine->AddCode(QString::fromUtf8(Program.VBScript));
    for (auto _ : State) {
        benchmark::DoNotOptimize(engine->Run(QStringLiteral("Main"), {}));
    }
}

void BM_Lua(benchmark::State& State, const TProgram& Program) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, Program.Lua) != LUA_OK) {
        State.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    for (auto _ : State) {
        lua_getglobal(lua, "Main");
        if (lua_pcall(lua, 0, 1, 0) != LUA_OK) {
            State.SkipWithError(lua_tostring(lua, -1));
            break;
        }
        lua_pop(lua, 1);
    }
    lua_close(lua);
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
