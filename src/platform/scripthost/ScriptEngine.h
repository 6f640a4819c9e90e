#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

// The face of a script language engine as the script host drives it, and the services the host
// offers to the engines. Engines are made by language name from a catalogue that each engine's
// library adds itself to.

// What a script error tells: its number, the engine's source text, the description, and where it
// happened in the code given to AddCode (1-based line; 0 when not known).
struct TScriptErrorInfo {
    int32_t Number = 0;
    QString Source;
    QString Description;
    int32_t Line = 0;
    int32_t Column = 0;
    // The text of the failing line, when known.
    QString Text;
};

// A failed compilation or run. what() is the description.
class EScriptError : public std::runtime_error {
public:
    explicit EScriptError(TScriptErrorInfo Info);
    const TScriptErrorInfo& Info() const { return FInfo; }

private:
    TScriptErrorInfo FInfo;
};

// What the host offers an engine while it runs code. Called on the thread that runs the script.
class IScriptSite {
public:
    virtual ~IScriptSite() = default;

    // A new object of the class with that ProgID (CreateObject, new ActiveXObject): the host
    // classes rule scripts use, then the program's own classes. Null when no class has that
    // ProgID; the engine then raises its "cannot create object" error.
    virtual TComPtr<IDispatch> CreateObject(const QString& ProgID) = 0;

    // Whether scripts may show dialogs. When false, the engine raises a run-time error instead
    // of calling the two functions below.
    virtual bool AllowUI() const = 0;
    // A message box owned by the host's window; Buttons and the result use the numbers of the
    // script languages' message box (vbOKOnly = 0 ... , vbOK = 1 ...).
    virtual int32_t MessageBox(const QString& Prompt, int32_t Buttons, const QString& Title) = 0;
    // An input box; no value when the user cancelled.
    virtual std::optional<QString> InputBox(const QString& Prompt, const QString& Title,
                                            const QString& Default) = 0;
};

// One script module of one language: named objects, code compiled into its global scope, and
// calls of its global functions. Used from one thread, apart from Interrupt.
class IScriptEngine {
public:
    virtual ~IScriptEngine() = default;

    // Makes Object reachable from code under Name; with AddMembers its members are also global
    // names. Names are added before the code that uses them.
    virtual void AddObject(const QString& Name, const TComPtr<IDispatch>& Object,
                           bool AddMembers) = 0;
    // Compiles Code into the global module and runs its top-level statements. Raises
    // EScriptError for a syntax error (nothing of Code is kept) or a run-time error.
    virtual void AddCode(const QString& Code) = 0;
    // Calls the global function or procedure Name with Args (passed by reference where the
    // language allows, so a callee may change them) and returns its result (Empty for a
    // procedure). Raises EScriptError for a run-time error or when no such function exists.
    virtual Variant Run(const QString& Name, std::span<Variant> Args) = 0;

    // Any thread: makes the AddCode or Run call in progress stop soon by raising EScriptError.
    // No effect when no call is in progress; the next call runs normally.
    virtual void Interrupt() = 0;

    // What Recycle made of an engine.
    enum class TRecycled {
        // Ready for new code as if just made: no code, no objects, nothing earlier code changed.
        Fresh,
        // Its objects are released, but something earlier code changed cannot be undone: the
        // engine is to be replaced, and may be destroyed later.
        Spent,
        // The engine cannot be reused: it is to be replaced and destroyed now.
        NotReusable
    };
    // Discards all code and named objects so that the engine can take new code, where it can.
    virtual TRecycled Recycle() { return TRecycled::NotReusable; }
};

using TScriptEngineFactory = std::function<std::unique_ptr<IScriptEngine>(IScriptSite& Site)>;

// Adds the engine of a language to the catalogue (names compared without regard to case);
// a later registration of the same language replaces the earlier one.
void RegisterScriptEngine(const QString& Language, TScriptEngineFactory Factory);
// Whether the catalogue has an engine for Language.
bool HasScriptEngine(const QString& Language);
// A new engine for Language; raises EScriptError "language not available" when the catalogue
// has none. Site must outlive the engine.
std::unique_ptr<IScriptEngine> CreateScriptEngine(const QString& Language, IScriptSite& Site);
