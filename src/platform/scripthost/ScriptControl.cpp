#include "platform/scripthost/ScriptControl.h"

#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "platform/scripthost/HostClasses.h"
#include "platform/scripthost/ScriptDialogs.h"
#include "platform/scripthost/ScriptWatchdog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <stdexcept>

namespace {

constexpr int32_t E_ABORT = static_cast<int32_t>(0x80004004u);

// Set when the script call in progress is to stop; cleared when the outermost call of a host
// starts and ends. Scripts run on the GUI thread only, one call at a time.
std::atomic<bool> InterruptRequested{false};

} // namespace

bool ScriptInterruptRequested() {
    return InterruptRequested.load();
}

QString ScriptTimeoutDescription(int32_t Milliseconds) {
    return QStringLiteral("The script was stopped: it ran longer than the time-out of %1 ms")
        .arg(Milliseconds);
}

TScriptControl::TScriptControl()
    : FDialogs(MakeDesktopScriptDialogs())
    , FIdleContext(std::make_unique<QObject>()) {}

TScriptControl::~TScriptControl() = default;

void TScriptControl::SetLanguage(const QString& Language) {
    CheckNotRunning("change its language");
    FLanguage = Language;
    Reset();
}

void TScriptControl::SetTimeout(int32_t Milliseconds) {
    FTimeout = Milliseconds;
}

void TScriptControl::SetDialogs(std::shared_ptr<IScriptDialogs> Dialogs) {
    FDialogs = Dialogs ? std::move(Dialogs) : MakeDesktopScriptDialogs();
}

void TScriptControl::Reset() {
    CheckNotRunning("be reset");
    FError.Clear();
    FEngine.reset();
    ScheduleStandby();
}

IScriptEngine& TScriptControl::Engine() {
    if (!FEngine) {
        if (FStandby && FStandbyLanguage.compare(FLanguage, Qt::CaseInsensitive) == 0) {
            FEngine = std::move(FStandby);
        } else {
            FStandby.reset();
            FEngine = CreateScriptEngine(FLanguage, *this);
        }
        ScheduleStandby();
    }
    return *FEngine;
}

void TScriptControl::ScheduleStandby() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (FStandby || !app || app->thread() != QThread::currentThread()) {
        return;
    }
    QTimer::singleShot(0, FIdleContext.get(), [this] { PrepareStandby(); });
}

void TScriptControl::PrepareStandby() {
    if (FStandby || FRunDepth > 0 || !HasScriptEngine(FLanguage)) {
        return;
    }
    // A failure here is not reported: the engine is then made when it is needed, and that
    // reports the failure to the caller.
    try {
        FStandby = CreateScriptEngine(FLanguage, *this);
        FStandbyLanguage = FLanguage;
    } catch (const std::exception&) {
        FStandby.reset();
    }
}

void TScriptControl::Fail(TScriptErrorInfo Info) {
    FError.Set(std::move(Info));
    if (OnError) {
        OnError(*this);
    }
    throw EScriptError(FError.Info());
}

Variant TScriptControl::Guarded(bool RunsScript,
                                const std::function<Variant(IScriptEngine&)>& Work) {
    FError.Clear();
    // Disarms the watchdog however the call ends.
    struct TRun {
        TScriptControl& Self;
        bool Watching = false;
        std::optional<TScriptRunScope> Scope;
        explicit TRun(TScriptControl& Self)
            : Self(Self) {
            if (Self.FRunDepth++ == 0) {
                InterruptRequested = false;
            }
        }
        ~TRun() {
            if (Watching) {
                Self.FWatchdog->Disarm();
            }
            if (--Self.FRunDepth == 0) {
                InterruptRequested = false;
            }
        }
    };
    try {
        IScriptEngine& engine = Engine();
        const bool watch = RunsScript && FRunDepth == 0 && FTimeout > 0;
        TRun run(*this);
        if (RunsScript) {
            run.Scope.emplace();
        }
        if (watch) {
            if (!FWatchdog) {
                FWatchdog = std::make_unique<TScriptWatchdog>();
            }
            FWatchdog->Arm(FTimeout, [&engine] {
                InterruptRequested = true;
                engine.Interrupt();
            });
            run.Watching = true;
        }
        try {
            return Work(engine);
        } catch (const EScriptError&) {
            if (run.Watching) {
                run.Watching = false;
                if (FWatchdog->Disarm()) {
                    TScriptErrorInfo info;
                    info.Number = E_ABORT;
                    info.Source = QStringLiteral("ScriptControl");
                    info.Description = ScriptTimeoutDescription(FTimeout);
                    throw EScriptError(info);
                }
            }
            throw;
        }
    } catch (const EScriptError& e) {
        Fail(e.Info());
    }
}

void TScriptControl::Interrupt() {
    if (FEngine && FRunDepth > 0) {
        InterruptRequested = true;
        FEngine->Interrupt();
    }
}

void TScriptControl::CheckNotRunning(const char* What) const {
    if (FRunDepth > 0) {
        throw std::logic_error(std::string("The script host cannot ") + What +
                               " while a script runs in it");
    }
}

void TScriptControl::AddObject(const QString& Name, const TComPtr<IDispatch>& Object,
                               bool AddMembers) {
    Guarded(false, [&](IScriptEngine& Engine) {
        Engine.AddObject(Name, Object, AddMembers);
        return Variant();
    });
}

void TScriptControl::AddCode(const QString& Code) {
    Guarded(true, [&](IScriptEngine& Engine) {
        Engine.AddCode(Code);
        return Variant();
    });
}

Variant TScriptControl::Run(const QString& Name, std::span<Variant> Args) {
    return Guarded(true, [&](IScriptEngine& Engine) { return Engine.Run(Name, Args); });
}

Variant TScriptControl::Run(const QString& Name, TVarArray& Params) {
    return Run(Name, std::span(Params.Elements()));
}

TComPtr<IDispatch> TScriptControl::CreateObject(const QString& ProgID) {
    if (TComPtr<IDispatch> host = CreateHostObject(ProgID)) {
        return host;
    }
    try {
        return CreateOleObject(ProgID);
    } catch (const EOleError&) {
        return nullptr;
    }
}

QWidget* TScriptControl::DialogOwner() const {
    QObject* window = FSitehWnd ? WindowObject(FSitehWnd) : nullptr;
    return qobject_cast<QWidget*>(window);
}

int32_t TScriptControl::MessageBox(const QString& Prompt, int32_t Buttons, const QString& Title) {
    return FDialogs->MessageBox(DialogOwner(), Prompt, Buttons, Title);
}

std::optional<QString> TScriptControl::InputBox(const QString& Prompt, const QString& Title,
                                                const QString& Default) {
    return FDialogs->InputBox(DialogOwner(), Prompt, Title, Default);
}
