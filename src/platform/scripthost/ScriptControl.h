#pragma once

#include "platform/WindowMessages.h"
#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"
#include "platform/scripthost/ScriptEngine.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TScriptWatchdog;
class QObject;
class QWidget;

// The most recent script error of a script host: cleared by Reset and at the start of every
// AddObject, AddCode and Run; filled in before the failing call raises its error.
class TScriptError {
public:
    int32_t Number() const { return FInfo.Number; }
    const QString& Source() const { return FInfo.Source; }
    const QString& Description() const { return FInfo.Description; }
    int32_t Line() const { return FInfo.Line; }
    int32_t Column() const { return FInfo.Column; }
    const QString& Text() const { return FInfo.Text; }
    const TScriptErrorInfo& Info() const { return FInfo; }

    void Clear() { FInfo = TScriptErrorInfo(); }
    void Set(TScriptErrorInfo Info) { FInfo = std::move(Info); }

private:
    TScriptErrorInfo FInfo;
};

// The dialogs that scripts show (MsgBox, InputBox), owned by the host's window.
class IScriptDialogs {
public:
    virtual ~IScriptDialogs() = default;
    // Buttons and the result use the script languages' message box numbers.
    virtual int32_t MessageBox(QWidget* Owner, const QString& Prompt, int32_t Buttons,
                               const QString& Title) = 0;
    // No value when the user cancelled.
    virtual std::optional<QString> InputBox(QWidget* Owner, const QString& Prompt,
                                            const QString& Title, const QString& Default) = 0;
};

// The script host: one script module in one language, with named objects, code and calls of the
// code's functions, a time-out on every call that runs script code, and the error of the most
// recent failure.
//
// GUI thread only (the watchdog is the only other thread that touches the engine, to interrupt
// it). While AddCode or Run runs a script, calls queued for the GUI apartment wait.
class TScriptControl final : private IScriptSite {
public:
    TScriptControl();
    ~TScriptControl() override;
    TScriptControl(const TScriptControl&) = delete;
    TScriptControl& operator=(const TScriptControl&) = delete;

    // "VBScript" (the initial language) or "JScript", or any language of the engine catalogue.
    // Setting it discards the code and the named objects, as Reset does; it survives Reset.
    // Raises std::logic_error when set from a script that runs in this host.
    const QString& Language() const { return FLanguage; }
    void SetLanguage(const QString& Language);

    // Milliseconds one AddCode or Run may take before the script is stopped and the call fails;
    // -1 (NoTimeout) or 0 for no limit. Initially 10000.
    static constexpr int32_t NoTimeout = -1;
    int32_t Timeout() const { return FTimeout; }
    void SetTimeout(int32_t Milliseconds);

    // Megabytes by which one AddCode or Run may grow the process's resident memory (above its
    // size when the call starts) before the script is stopped and the call fails, as for the
    // time-out; 0 or less for no limit. Initially DefaultMemoryLimit.
    static constexpr int32_t DefaultMemoryLimit = 512;
    int32_t MemoryLimit() const { return FMemoryLimit; }
    void SetMemoryLimit(int32_t Megabytes) { FMemoryLimit = Megabytes; }

    // The window that owns the scripts' dialogs; 0 for none.
    HWND SitehWnd() const { return FSitehWnd; }
    void SetSitehWnd(HWND Wnd) { FSitehWnd = Wnd; }
    // Whether scripts may show dialogs; initially true.
    bool AllowUI() const override { return FAllowUI; }
    void SetAllowUI(bool Allow) { FAllowUI = Allow; }

    // The dialogs scripts show; null restores the desktop's dialogs.
    void SetDialogs(std::shared_ptr<IScriptDialogs> Dialogs);

    // Discards all code and releases all named objects; the language and the other settings
    // stay. The next code finds a fresh global scope: an engine that can be made as new again
    // is kept for it, one that cannot is replaced (and destroyed when the thread is idle).
    // Raises std::logic_error when called from a script that runs in this host.
    void Reset();

    // Makes Object reachable from code under Name; with AddMembers its members are also global
    // names. Raises EScriptError (after OnError) when the language has no engine.
    void AddObject(const QString& Name, const TComPtr<IDispatch>& Object, bool AddMembers = false);
    // Compiles Code into the global module and runs its top-level statements. A syntax error, a
    // run-time error or the time-out raises EScriptError with the engine's message, after
    // filling in Error() and raising OnError.
    void AddCode(const QString& Code);
    // Calls the function or procedure Name of the code with Args and returns its result. Fails
    // like AddCode, and when there is no function of that name.
    Variant Run(const QString& Name, std::span<Variant> Args = {});
    // The same with the arguments in a one-dimensional array.
    Variant Run(const QString& Name, TVarArray& Params);

    const TScriptError& Error() const { return FError; }

    // Stops the script that runs in the host now: the AddCode or Run in progress fails soon
    // with a script error. For code that scripts call (GUI thread); no effect while nothing
    // runs.
    void Interrupt();

    // Raised on the GUI thread when a call fails with a script error, after Error() is filled
    // in and before the call raises.
    std::function<void(TScriptControl& Sender)> OnError;

private:
    // IScriptSite.
    TComPtr<IDispatch> CreateObject(const QString& ProgID) override;
    int32_t MessageBox(const QString& Prompt, int32_t Buttons, const QString& Title) override;
    std::optional<QString> InputBox(const QString& Prompt, const QString& Title,
                                    const QString& Default) override;

    // The engine of the language, made when first needed after a reset (the standby engine when
    // one of the language is ready).
    IScriptEngine& Engine();
    // Asks for a standby engine to be made when the GUI thread is next idle, unless one is
    // there: making an engine is the larger part of a short script's run, and between pops the
    // thread has time for it.
    void ScheduleStandby();
    void PrepareStandby();
    // Destroys Engine when the GUI thread is next idle (at once when there is no event loop on
    // this thread): destroying an engine takes time that a pop should not wait for.
    void Retire(std::unique_ptr<IScriptEngine> Engine);
    // Runs Work with the error handling of every call: Error cleared first; an EScriptError
    // (or the time-out, the memory limit, a dialog closed by a stop) filled into Error, OnError
    // raised, and the error raised again. A call stopped for one of those reasons fails even
    // when the script returned afterwards.
    Variant Guarded(bool RunsScript, const std::function<Variant(IScriptEngine&)>& Work);
    // Whether a dialog may be shown now; when dialogs must close (ScriptDialogsMustClose), the
    // script that asked for one is stopped instead, and false is returned.
    bool MayShowDialog();
    // Raises std::logic_error while a script runs: its engine must not go away under it.
    void CheckNotRunning(const char* What) const;
    [[noreturn]] void Fail(TScriptErrorInfo Info);
    QWidget* DialogOwner() const;

    QString FLanguage = QStringLiteral("VBScript");
    int32_t FTimeout = 10000;
    HWND FSitehWnd = 0;
    bool FAllowUI = true;
    std::shared_ptr<IScriptDialogs> FDialogs;
    TScriptError FError;
    int32_t FMemoryLimit = DefaultMemoryLimit;
    // Calls that run script code, nested; the time-out watches the outermost one.
    int FRunDepth = 0;
    // Set when a dialog of the outermost call was closed, or not shown, because dialogs had to
    // close; cleared when that call starts.
    bool FDialogStopped = false;
    std::unique_ptr<TScriptWatchdog> FWatchdog;
    // An engine made ahead of need, with no code and no objects; of FStandbyLanguage.
    std::unique_ptr<IScriptEngine> FStandby;
    QString FStandbyLanguage;
    // Whether PrepareStandby is waiting for the thread to be idle: once is enough.
    bool FStandbyScheduled = false;
    // Engines that could not be reused, waiting to be destroyed when the thread is idle.
    std::vector<std::unique_ptr<IScriptEngine>> FRetired;
    // Destroyed before the watchdog, which may interrupt it until disarmed. Of FEngineLanguage.
    std::unique_ptr<IScriptEngine> FEngine;
    QString FEngineLanguage;
    // The context of the idle-time work; destroyed first, which cancels work not yet done.
    std::unique_ptr<QObject> FIdleContext;
};

// Whether the script call in progress has been asked to stop (its time-out passed, or Interrupt
// was called). Host objects that wait for something poll it, so that a script waiting in them
// stops too. Any thread.
bool ScriptInterruptRequested();

// The text of the error a script call fails with when it runs longer than Milliseconds.
QString ScriptTimeoutDescription(int32_t Milliseconds);
// The text of the error a script call fails with when it grows the process's memory by more
// than Megabytes.
QString ScriptMemoryLimitDescription(int32_t Megabytes);
// The text of the error a script call fails with when its dialog was closed by a stop.
QString ScriptDialogStoppedDescription();

// While an object of this class exists (made on any thread), dialogs that scripts show are
// closed at once, or not shown, and the script that showed one is stopped: for a stop of the
// program's pops, when nobody may be at the screen to answer. Objects may overlap.
class TCloseScriptDialogs {
public:
    TCloseScriptDialogs();
    ~TCloseScriptDialogs();
    TCloseScriptDialogs(const TCloseScriptDialogs&) = delete;
    TCloseScriptDialogs& operator=(const TCloseScriptDialogs&) = delete;
};

// Whether a dialog that a script shows must close now: the call in progress has been asked to
// stop (its time-out or memory limit passed, or Interrupt was called), or a TCloseScriptDialogs
// exists. Dialogs poll it while they are open. Any thread.
bool ScriptDialogsMustClose();
