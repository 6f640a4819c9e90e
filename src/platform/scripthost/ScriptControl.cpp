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

// How many TCloseScriptDialogs exist.
std::atomic<int> DialogClosers{0};

TScriptErrorInfo StopInfo(const QString& Description) {
    TScriptErrorInfo info;
    info.Number = E_ABORT;
    info.Source = QStringLiteral("ScriptControl");
    info.Description = Description;
    return info;
}

} // namespace

bool ScriptInterruptRequested() {
    return InterruptRequested.load();
}

QString ScriptTimeoutDescription(int32_t Milliseconds) {
    return QStringLiteral("The script was stopped: it ran longer than the time-out of %1 ms")
        .arg(Milliseconds);
}

QString ScriptMemoryLimitDescription(int32_t Megabytes) {
    return QStringLiteral("The script was stopped: it grew the program's memory by more than %1 MB")
        .arg(Megabytes);
}

QString ScriptDialogStoppedDescription() {
    return QStringLiteral("The script was stopped: its dialog was closed because the pops are "
                          "being stopped");
}

TCloseScriptDialogs::TCloseScriptDialogs() {
    ++DialogClosers;
}

TCloseScriptDialogs::~TCloseScriptDialogs() {
    --DialogClosers;
}

bool ScriptDialogsMustClose() {
    return InterruptRequested.load() || DialogClosers.load() > 0;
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
    if (FEngine) {
        const bool sameLanguage = FEngineLanguage.compare(FLanguage, Qt::CaseInsensitive) == 0;
        switch (sameLanguage ? FEngine->Recycle() : IScriptEngine::TRecycled::NotReusable) {
        case IScriptEngine::TRecycled::Fresh:
            break;
        case IScriptEngine::TRecycled::Spent:
            Retire(std::move(FEngine));
            break;
        case IScriptEngine::TRecycled::NotReusable:
            FEngine.reset();
            break;
        }
    }
    ScheduleStandby();
}

void TScriptControl::Retire(std::unique_ptr<IScriptEngine> Engine) {
    FRetired.push_back(std::move(Engine));
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) {
        FRetired.clear();
        return;
    }
    QTimer::singleShot(0, FIdleContext.get(), [this] { FRetired.clear(); });
}

IScriptEngine& TScriptControl::Engine() {
    if (!FEngine) {
        if (FStandby && FStandbyLanguage.compare(FLanguage, Qt::CaseInsensitive) == 0) {
            FEngine = std::move(FStandby);
        } else {
            FStandby.reset();
            FEngine = CreateScriptEngine(FLanguage, *this);
        }
        FEngineLanguage = FLanguage;
        ScheduleStandby();
    }
    return *FEngine;
}

void TScriptControl::ScheduleStandby() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (FStandby || FStandbyScheduled || !app || app->thread() != QThread::currentThread()) {
        return;
    }
    FStandbyScheduled = true;
    QTimer::singleShot(0, FIdleContext.get(), [this] {
        FStandbyScheduled = false;
        PrepareStandby();
    });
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
                Self.FDialogStopped = false;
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
        // Why the call was stopped, if it was: the watchdog's reason, or a dialog closed by a
        // stop. Ends the watch.
        std::optional<TScriptErrorInfo> StopError(int32_t Timeout, int32_t MemoryLimit) {
            const TScriptStopReason reason =
                Watching ? Self.FWatchdog->Disarm() : TScriptStopReason::None;
            Watching = false;
            switch (reason) {
            case TScriptStopReason::Timeout:
                return StopInfo(ScriptTimeoutDescription(Timeout));
            case TScriptStopReason::MemoryLimit:
                return StopInfo(ScriptMemoryLimitDescription(MemoryLimit));
            case TScriptStopReason::None:
                break;
            }
            if (Self.FRunDepth == 1 && Self.FDialogStopped) {
                return StopInfo(ScriptDialogStoppedDescription());
            }
            return std::nullopt;
        }
    };
    try {
        IScriptEngine& engine = Engine();
        const int32_t timeout = FTimeout > 0 ? FTimeout : 0;
        const int32_t memoryLimit = FMemoryLimit > 0 ? FMemoryLimit : 0;
        const bool watch = RunsScript && FRunDepth == 0 && (timeout > 0 || memoryLimit > 0);
        TRun run(*this);
        if (RunsScript) {
            run.Scope.emplace();
        }
        if (watch) {
            if (!FWatchdog) {
                FWatchdog = std::make_unique<TScriptWatchdog>();
            }
            FWatchdog->Arm(timeout, int64_t(memoryLimit) * 1024 * 1024, [&engine] {
                InterruptRequested = true;
                engine.Interrupt();
            });
            run.Watching = true;
        }
        Variant result;
        try {
            result = Work(engine);
        } catch (const EScriptError&) {
            if (auto stopped = run.StopError(timeout, memoryLimit)) {
                throw EScriptError(*stopped);
            }
            throw;
        }
        // The script may return after the stop took effect (a dialog that was its last
        // statement): the call still fails, as the stop said.
        if (auto stopped = run.StopError(timeout, memoryLimit)) {
            throw EScriptError(*stopped);
        }
        return result;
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

bool TScriptControl::MayShowDialog() {
    if (!ScriptDialogsMustClose()) {
        return true;
    }
    // A time-out or another interruption is already on its way to the engine; a stop of the
    // pops is not, so the script is stopped here.
    if (!InterruptRequested.load()) {
        FDialogStopped = true;
        Interrupt();
    }
    return false;
}

int32_t TScriptControl::MessageBox(const QString& Prompt, int32_t Buttons, const QString& Title) {
    constexpr int32_t vbCancel = 2;
    if (!MayShowDialog()) {
        return vbCancel;
    }
    const int32_t result = FDialogs->MessageBox(DialogOwner(), Prompt, Buttons, Title);
    // Closed by a stop rather than answered: the script does not go on with the answer.
    return MayShowDialog() ? result : vbCancel;
}

std::optional<QString> TScriptControl::InputBox(const QString& Prompt, const QString& Title,
                                                const QString& Default) {
    if (!MayShowDialog()) {
        return std::nullopt;
    }
    std::optional<QString> result = FDialogs->InputBox(DialogOwner(), Prompt, Title, Default);
    return MayShowDialog() ? result : std::nullopt;
}
