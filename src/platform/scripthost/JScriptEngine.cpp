#include "platform/scripthost/JScriptEngine.h"

#include "platform/scripthost/JScriptBridge.h"
#include "platform/scripthost/JScriptGlue.h"
#include "platform/scripthost/JScriptSource.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

constexpr int32_t ErrNotDefined = JScriptError(5009);
constexpr int32_t ErrThrownNotCaught = JScriptError(5022);
constexpr int32_t ErrInterrupted = static_cast<int32_t>(0x80004004u); // E_ABORT

const QString CompileErrorSource = QStringLiteral("JScript compilation error");

// The file name of the code given to the n-th AddCode, as the engine reports it in stacks.
QString BlockName(int Number) {
    return QStringLiteral("jscript-block-%1").arg(Number);
}

class TJScriptEngine final : public IScriptEngine, private IJsScriptCaller {
public:
    explicit TJScriptEngine(IScriptSite& Site);

    void AddObject(const QString& Name, const TComPtr<IDispatch>& Object,
                   bool AddMembers) override {
        FBridge.AddObject(Name, Object, AddMembers);
    }
    void AddCode(const QString& Code) override;
    Variant Run(const QString& Name, std::span<Variant> Args) override;
    void Interrupt() override { FJs.setInterrupted(true); }
    TRecycled Recycle() override;

private:
    // Counts the calls running script code: the interrupt flag is cleared when the outermost
    // one starts and ends, and reported when it ends.
    class TCallScope {
    public:
        explicit TCallScope(TJScriptEngine& Engine);
        ~TCallScope();
        // Raises the interruption when the engine was interrupted during the call.
        void CheckInterrupted() const;

    private:
        TJScriptEngine& FEngine;
    };

    bool CallScript(const QJSValue& Function, const QJSValue& This, std::span<const Variant> Args,
                    Variant* Result, TScriptErrorInfo& Error) override {
        return CallScript(Function, This, Args, Result, Error, false);
    }
    // With ReportInterruption, an interruption during the call raises it.
    bool CallScript(const QJSValue& Function, const QJSValue& This, std::span<const Variant> Args,
                    Variant* Result, TScriptErrorInfo& Error, bool ReportInterruption);
    // The error that a value thrown by a script stands for; Trace is the engine's trace of
    // where it was thrown, when there is one.
    TScriptErrorInfo ErrorOf(const QJSValue& Thrown, bool Compiling,
                             const QStringList& Trace) const;

    // Declared before the engine, destroyed after it: scripts hold it.
    std::unique_ptr<TJsBridgeObject> FBridgeObject;
    QJSEngine FJs;
    int FCallDepth = 0;
    TJsGlue FGlue;
    TJsBridge FBridge;
    // The text of each AddCode, for the text of an error's line.
    QStringList FBlocks;
    // Set when a recycling could not undo what code did; the engine is not used again.
    bool FSpent = false;
};

TJScriptEngine::TCallScope::TCallScope(TJScriptEngine& Engine)
    : FEngine(Engine) {
    if (FEngine.FCallDepth++ == 0) {
        FEngine.FJs.setInterrupted(false);
    }
}

TJScriptEngine::TCallScope::~TCallScope() {
    if (--FEngine.FCallDepth == 0) {
        FEngine.FJs.setInterrupted(false);
    }
}

void TJScriptEngine::TCallScope::CheckInterrupted() const {
    if (FEngine.FJs.isInterrupted()) {
        TScriptErrorInfo info;
        info.Number = ErrInterrupted;
        info.Source = JScriptRuntimeErrorSource();
        info.Description = QStringLiteral("The script was interrupted");
        throw EScriptError(info);
    }
}

// The bridge object is made before the bridge it calls, which scripts reach only later.
TJScriptEngine::TJScriptEngine(IScriptSite& Site)
    : FBridgeObject(std::make_unique<TJsBridgeObject>(FBridge))
    , FGlue(FJs, FBridgeObject.get())
    , FBridge(FJs, FGlue, Site, *this) {
    FGlue.TakeSnapshot();
}

IScriptEngine::TRecycled TJScriptEngine::Recycle() {
    FBridge.Clear();
    FBlocks.clear();
    if (!FSpent) {
        TCallScope scope(*this);
        FSpent = !FGlue.RestoreSnapshot();
        FBridge.SetPristine(!FSpent);
    }
    return FSpent ? TRecycled::Spent : TRecycled::Fresh;
}

bool TJScriptEngine::CallScript(const QJSValue& Function, const QJSValue& This,
                                std::span<const Variant> Args, Variant* Result,
                                TScriptErrorInfo& Error, bool ReportInterruption) {
    const QJSValue args = FBridge.Values().ToJsArray(Args);
    TCallScope scope(*this);
    FGlue.SetPendingCall.call({Function, This, args});
    QStringList trace;
    const QJSValue outcome =
        FJs.evaluate(TJsGlue::PendingCallScript(), QStringLiteral("jscript-host-call"), 1, &trace);
    if (ReportInterruption) {
        scope.CheckInterrupted();
    }
    if (outcome.isError() || !trace.isEmpty()) {
        Error = ErrorOf(outcome, false, trace);
        return false;
    }
    if (Result) {
        *Result = FBridge.Values().FromJs(outcome);
    }
    return true;
}

TScriptErrorInfo TJScriptEngine::ErrorOf(const QJSValue& Thrown, bool Compiling,
                                         const QStringList& Trace) const {
    TScriptErrorInfo info;
    info.Source = Compiling ? CompileErrorSource : JScriptRuntimeErrorSource();
    info.Number = ErrThrownNotCaught;
    // A thrown value that is not an object is its own description.
    info.Description = Thrown.toString();
    if (Thrown.isObject()) {
        const QJSValue number = Thrown.property(QStringLiteral("number"));
        // An error a script made without a number is reported as thrown and not caught.
        if (number.isNumber() && number.toInt() != 0) {
            info.Number = number.toInt();
        }
        const QJSValue description = Thrown.property(QStringLiteral("description"));
        const QJSValue message = Thrown.property(QStringLiteral("message"));
        info.Description = description.isString() ? description.toString()
                           : message.isString()   ? message.toString()
                                                  : Thrown.toString();
        const QJSValue source = Thrown.property(QStringLiteral("source"));
        if (source.isString() && !source.toString().isEmpty()) {
            info.Source = source.toString();
        }
    }
    // The line: the innermost frame in the scripts' own code. The trace has one frame a line,
    // "function:line:column:file"; an error's stack has "function@file:line".
    static const QRegularExpression traceFrame(
        QStringLiteral("^[^:]*:(-?\\d+):-?\\d+:(?:file:)?jscript-block-(\\d+)$"));
    static const QRegularExpression stackFrame(
        QStringLiteral("jscript-block-(\\d+):(-?\\d+)\\s*$"));
    int block = 0;
    for (const QString& frame : Trace) {
        const QRegularExpressionMatch match = traceFrame.match(frame);
        if (match.hasMatch()) {
            block = match.captured(2).toInt();
            info.Line = match.captured(1).toInt();
            break;
        }
    }
    if (block == 0 && Thrown.isObject()) {
        QStringList lines = Thrown.property(QStringLiteral("stack")).toString().split('\n');
        lines.append(Thrown.property(QStringLiteral("fileName")).toString() + QLatin1Char(':') +
                     Thrown.property(QStringLiteral("lineNumber")).toString());
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = stackFrame.match(line);
            if (match.hasMatch()) {
                block = match.captured(1).toInt();
                info.Line = match.captured(2).toInt();
                break;
            }
        }
    }
    if (block >= 1 && block <= FBlocks.size()) {
        const QStringList lines = FBlocks[block - 1].split(QLatin1Char('\n'));
        info.Line = std::clamp<int32_t>(info.Line, 1, static_cast<int32_t>(lines.size()));
        QString text = lines[info.Line - 1];
        if (text.endsWith(QLatin1Char('\r'))) {
            text.chop(1);
        }
        info.Text = text;
    } else {
        info.Line = 0;
    }
    return info;
}

void TJScriptEngine::AddCode(const QString& Code) {
    FBridge.SetPristine(false);
    FBlocks.append(Code);
    const int block = static_cast<int>(FBlocks.size());
    FGlue.SetBlockText(block, Code);
    const TJScriptCompatibleCode compatible = JScriptCompatibleCode(Code, block);
    TCallScope scope(*this);
    // The code's globals are made deletable, so that a recycling can take them away.
    const QStringList declared = FGlue.Declare(compatible.GlobalNames);
    QStringList trace;
    // The code's own completion value is dropped, so an error value means a failure.
    const QJSValue result =
        FJs.evaluate(compatible.Text + QStringLiteral("\n;void 0"), BlockName(block), 1, &trace);
    // A compilation error's frame has no function: ":line:column:file".
    const bool compiling = (result.isError() || !trace.isEmpty()) &&
                           result.errorType() == QJSValue::SyntaxError &&
                           (trace.isEmpty() || trace.first().startsWith(QLatin1Char(':')));
    if (compiling) {
        // Nothing of code that does not compile is kept.
        FGlue.Undeclare(declared);
    }
    scope.CheckInterrupted();
    if (result.isError() || !trace.isEmpty()) {
        TScriptErrorInfo info = ErrorOf(result, compiling, trace);
        if (compiling && !trace.isEmpty()) {
            info.Column = trace.first().section(QLatin1Char(':'), 2, 2).toInt();
            // The engine names no token for a string left open; the text at the place shows it.
            const QString rest = info.Text.mid(std::max(0, info.Column - 1));
            if (info.Number == JScriptError(1014) &&
                (rest.startsWith(QLatin1Char('"')) || rest.startsWith(QLatin1Char('\'')))) {
                info.Number = JScriptError(1015);
                info.Description = QStringLiteral("Unterminated string constant");
            }
        }
        throw EScriptError(info);
    }
}

Variant TJScriptEngine::Run(const QString& Name, std::span<Variant> Args) {
    FBridge.SetPristine(false);
    const QJSValue function = FJs.globalObject().property(Name);
    if (!function.isCallable()) {
        TScriptErrorInfo info;
        info.Number = ErrNotDefined;
        info.Source = JScriptRuntimeErrorSource();
        info.Description = QStringLiteral("The script has no function '%1'").arg(Name);
        throw EScriptError(info);
    }
    Variant result;
    TScriptErrorInfo error;
    if (!CallScript(function, QJSValue(QJSValue::UndefinedValue), Args, &result, error, true)) {
        throw EScriptError(error);
    }
    return result;
}

} // namespace

std::unique_ptr<IScriptEngine> CreateJScriptEngine(IScriptSite& Site) {
    return std::make_unique<TJScriptEngine>(Site);
}

void RegisterJScriptEngine() {
    RegisterScriptEngine(QStringLiteral("JScript"), &CreateJScriptEngine);
}
