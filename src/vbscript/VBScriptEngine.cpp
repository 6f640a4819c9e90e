#include "vbscript/VBScriptEngine.h"

#include "vbscript/VBDispatch.h"
#include "vbscript/VBInterpreter.h"

#include <new>

namespace {

constexpr int32_t E_ABORT_CODE = static_cast<int32_t>(0x80004004u);

TScriptErrorInfo InfoOf(const VB::EVBError& Error) {
    TScriptErrorInfo info;
    info.Number = Error.Number;
    info.Source = Error.Source;
    info.Description = Error.Description;
    info.Line = Error.Line;
    info.Column = Error.Column;
    info.Text = Error.Text;
    return info;
}

// The engine's failure as the host sees it.
[[noreturn]] void Rethrow(const QString& Code) {
    TScriptErrorInfo info;
    try {
        throw;
    } catch (const VB::EVBError& e) {
        info = InfoOf(e);
        if (info.Text.isEmpty() && info.Line > 0 && !Code.isNull()) {
            info.Text = Code.section(QLatin1Char('\n'), info.Line - 1, info.Line - 1).trimmed();
        }
    } catch (const VB::EVBInterrupted&) {
        info.Number = E_ABORT_CODE;
        info.Source = VB::RuntimeSource();
        info.Description = QStringLiteral("The script was stopped");
    } catch (const EOleError& e) {
        info = InfoOf(VB::ErrorOfOleError(e));
    } catch (const std::bad_alloc&) {
        info = InfoOf(VB::EVBError(VB::ErrOutOfMemory));
    }
    throw EScriptError(info);
}

class TVBScriptEngine : public IScriptEngine {
public:
    explicit TVBScriptEngine(IScriptSite& Site)
        : FInterp(&Site) {}

    void AddObject(const QString& Name, const TComPtr<IDispatch>& Object,
                   bool AddMembers) override {
        FInterp.AddObject(Name, Object, AddMembers);
    }

    void AddCode(const QString& Code) override {
        try {
            FInterp.AddCode(Code);
        } catch (...) {
            Rethrow(Code);
        }
    }

    Variant Run(const QString& Name, std::span<Variant> Args) override {
        try {
            return FInterp.Run(Name, Args);
        } catch (...) {
            Rethrow(QString());
        }
    }

    void Interrupt() override { FInterp.Interrupt(); }

private:
    VB::TInterpreter FInterp;
};

} // namespace

std::unique_ptr<IScriptEngine> CreateVBScriptEngine(IScriptSite& Site) {
    return std::make_unique<TVBScriptEngine>(Site);
}

void RegisterVBScriptEngine() {
    RegisterScriptEngine(QStringLiteral("VBScript"),
                         [](IScriptSite& Site) { return CreateVBScriptEngine(Site); });
}
