#pragma once

#include "platform/automation/AutoErrors.h"

#include <QHash>
#include <QJSValue>
#include <QString>
#include <cstdint>

class QJSEngine;
class QObject;

// The set-up code that every JScript engine runs, and the helpers it hands back: it guards the
// engine's known faults and adds the globals JScript scripts expect. Its rarer parts are
// compiled when a script first reaches one of their names, since compiling is the larger part
// of making an engine: the extras (typeless objects, arrays of variants, VBArray, Enumerator,
// the ScriptEngine functions) here, and JScript's own errors, strings, regular expressions and
// dates (JScriptShims.h).

// The run-time errors of the language, as automation error codes.
constexpr int32_t JScriptError(int32_t Number) {
    return static_cast<int32_t>(0x800A0000u | static_cast<uint32_t>(Number));
}

// The source of the language's run-time errors.
QString JScriptRuntimeErrorSource();

// The set-up code's helpers in one engine.
class TJsGlue {
public:
    // Runs the set-up code in Js, with Bridge as the object through which scripts reach the
    // host (kept by the caller, for at least as long as Js). Raises std::logic_error when the
    // set-up code fails.
    TJsGlue(QJSEngine& Js, QObject* Bridge);

    // Compiles the rarer part, once; false when that failed (a fault of the set-up code, which
    // its tests catch).
    bool LoadExtras();
    // Compiles the part of the set-up code called Name ("extras", "errors", "strings",
    // "dates"), once; false when there is no such part or it failed.
    bool LoadModule(const QString& Name);

    // Loads every part and records the engine's global object and built-ins as they are then,
    // for RestoreSnapshot. Raises std::logic_error when that fails.
    void TakeSnapshot();
    // Puts the global object and the built-ins back as TakeSnapshot found them and clears the
    // set-up code's own state; false when something could not be put back, the engine then
    // being unfit for new code.
    bool RestoreSnapshot();
    // Adds Objects (a script array), and what is reachable from them, to the record: objects
    // that the set-up code keeps for later code. Only while no script has run since the engine
    // was made or restored. False when that failed.
    bool RecordObjects(const QJSValue& Objects);
    // Defines the global names that code is about to declare with var or function as
    // properties that RestoreSnapshot can delete; returns the names it defined (those that were
    // not global properties yet), for Undeclare when the code does not compile.
    QStringList Declare(const QStringList& Names);
    void Undeclare(const QStringList& Names);

    // Tells the set-up code the text of the code block Number, whose functions give their text
    // from it (see JScriptSource.h).
    void SetBlockText(int Number, const QString& Text);

    // Throws in the running script an error with Number, Description and Source; returns the
    // undefined value for a bridge function to hand back.
    QJSValue Throw(int32_t Number, const QString& Description, const QString& Source);
    // Throws the error that stands for a failed LoadExtras.
    QJSValue ThrowSetUpFailure();

    // The core helpers.
    QJSValue Wrap, AddMembers, MakeInterface, MakeError, SetPendingCall;
    // The script that runs the call given to SetPendingCall, to be evaluated.
    static QString PendingCallScript();
    // The extras' helpers; undefined until LoadExtras succeeded.
    QJSValue MakeSafeArray, MethodByName;

private:
    QJSEngine& FJs;
    QObject* const FBridge;
    QJSValue FCore;
    // The parts loaded or being loaded, and whether they loaded.
    QHash<QString, bool> FLoaded;
};
