#include "WScriptObject.h"

#include "platform/scripthost/HostObject.h"
#include "platform/scripthost/ScriptControl.h"

#include <QFileInfo>
#include <QThread>

namespace {

constexpr uint8_t In = PARAMFLAG_FIN;
constexpr uint8_t Retval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
constexpr uint16_t Dispatchable = TYPEFLAG_FDISPATCHABLE;

constexpr TParamInfo IndexToItem[] = {{"Index", VT_I4, In}, {"Item", VT_VARIANT, Retval}};
constexpr TParamInfo CountResult[] = {{"Count", VT_I4, Retval}};
constexpr TParamInfo ArrayResult[] = {{"Array", VT_VARIANT, Retval}};

constexpr TMemberInfo ArgumentsMembers[] = {
    {"Item", DISPID_VALUE, TMemberKind::PropertyGet, IndexToItem},
    {"Count", 1, TMemberKind::Method, CountResult},
    {"length", 2, TMemberKind::PropertyGet, CountResult},
    {"_NewEnum", DISPID_NEWENUM, TMemberKind::Method, ArrayResult},
    {"_NewEnum", DISPID_NEWENUM, TMemberKind::PropertyGet, ArrayResult},
};
constexpr TInterfaceInfo ArgumentsInfo{
    "IScriptArguments",
    {0x673B955B, 0x9F3C, 0x4C43, {0xB8, 0x7B, 0xA4, 0x84, 0x3E, 0x13, 0xF3, 0x63}},
    1,
    0,
    Dispatchable,
    ArgumentsMembers};

class TArguments final : public THostObject {
public:
    explicit TArguments(QStringList Arguments)
        : THostObject(ArgumentsInfo, QStringLiteral("WScript.Arguments"))
        , FArguments(std::move(Arguments)) {}

protected:
    Variant Call(const TMemberInfo& Member, std::span<Variant> Args) override {
        switch (Member.DispId) {
        case DISPID_VALUE: {
            CheckArgCount(Args, 1, 1);
            const int32_t index = Args[0].ToInt32();
            if (index < 0 || index >= FArguments.size()) {
                RaiseScriptRuntimeError(9, QStringLiteral("Subscript out of range"));
            }
            return FArguments[index];
        }
        case 1:
        case 2:
            CheckArgCount(Args, 0, 0);
            return static_cast<int32_t>(FArguments.size());
        case DISPID_NEWENUM: {
            TVarArray items({{0, static_cast<int32_t>(FArguments.size()) - 1}});
            for (qsizetype i = 0; i < FArguments.size(); ++i) {
                items.Elements()[static_cast<size_t>(i)] = FArguments[i];
            }
            return Variant(std::move(items));
        }
        default:
            throw EOleSysError(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    const QStringList FArguments;
};

constexpr TParamInfo AnyArgs[] = {{"Arg", VT_VARIANT, In}};
constexpr TParamInfo CodeParam[] = {{"ExitCode", VT_VARIANT, In}};
constexpr TParamInfo MillisecondsParam[] = {{"Time", VT_I4, In}};
constexpr TParamInfo DispatchResult[] = {{"Value", VT_DISPATCH, Retval}};
constexpr TParamInfo TextResult[] = {{"Value", VT_BSTR, Retval}};

enum : DISPID { idEcho = 1, idQuit, idArguments, idScriptName, idScriptFullName, idSleep };

constexpr TMemberInfo WScriptMembers[] = {
    {"Echo", idEcho, TMemberKind::Method, AnyArgs},
    {"Quit", idQuit, TMemberKind::Method, CodeParam},
    {"Arguments", idArguments, TMemberKind::PropertyGet, DispatchResult},
    {"ScriptName", idScriptName, TMemberKind::PropertyGet, TextResult},
    {"ScriptFullName", idScriptFullName, TMemberKind::PropertyGet, TextResult},
    {"Sleep", idSleep, TMemberKind::Method, MillisecondsParam},
};
constexpr TInterfaceInfo WScriptInfo{
    "IScriptRunner",
    {0xBE19B464, 0x432F, 0x4E13, {0x9E, 0x2A, 0x34, 0xE6, 0x9B, 0x82, 0x04, 0xE3}},
    1,
    0,
    Dispatchable,
    WScriptMembers};

class TWScript final : public THostObject {
public:
    TWScript(const QString& ScriptPath, const QStringList& Arguments, std::FILE* Out,
             std::function<void(int32_t)> OnQuit)
        : THostObject(WScriptInfo, QStringLiteral("WScript"))
        , FScriptPath(QFileInfo(ScriptPath).absoluteFilePath())
        , FArguments(new TArguments(Arguments))
        , FOut(Out)
        , FOnQuit(std::move(OnQuit)) {}

protected:
    Variant Call(const TMemberInfo& Member, std::span<Variant> Args) override {
        switch (Member.DispId) {
        case idEcho: {
            if (FQuit) {
                return {};
            }
            QStringList words;
            for (const Variant& arg : Args) {
                words.append(arg.ToString());
            }
            std::fputs((words.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8().constData(),
                       FOut);
            std::fflush(FOut);
            return {};
        }
        case idQuit:
            CheckArgCount(Args, 0, 1);
            FQuit = true;
            FOnQuit(HasArg(Args, 0) ? Args[0].ToInt32() : 0);
            return {};
        case idArguments:
            return Variant(FArguments);
        case idScriptName:
            return QFileInfo(FScriptPath).fileName();
        case idScriptFullName:
            return FScriptPath;
        case idSleep:
            CheckArgCount(Args, 1, 1);
            // In slices, so that a script stopped by its time-out stops sleeping too.
            for (int32_t left = std::max(0, Args[0].ToInt32());
                 left > 0 && !ScriptInterruptRequested(); left -= 50) {
                QThread::msleep(static_cast<unsigned long>(std::min(left, 50)));
            }
            return {};
        default:
            throw EOleSysError(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    const QString FScriptPath;
    const TComPtr<IDispatch> FArguments;
    std::FILE* const FOut;
    const std::function<void(int32_t)> FOnQuit;
    bool FQuit = false;
};

} // namespace

TComPtr<IDispatch> CreateWScriptObject(const QString& ScriptPath, const QStringList& Arguments,
                                       std::FILE* Out, std::function<void(int32_t)> OnQuit) {
    return TComPtr<IDispatch>(new TWScript(ScriptPath, Arguments, Out, std::move(OnQuit)));
}
