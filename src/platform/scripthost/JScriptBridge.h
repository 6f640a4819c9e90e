#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"
#include "platform/scripthost/JScriptValues.h"
#include "platform/scripthost/ScriptEngine.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QJSEngine;
class TJsGlue;
struct TInterfaceInfo;
struct TJsScriptObjects;

// Automation objects in scripts and script objects in automation. An automation object appears
// in scripts as a wrapper built from its type information (or a typeless one that looks members
// up by name); its calls come back through the bridge, which holds every object scripts reached
// until the engine goes. A script object handed to automation gets an automation face whose
// calls run script code.

// What the bridge asks of the engine.
class IJsScriptCaller {
public:
    // Calls Function with This and Args as the engine runs script code, so that interrupting
    // the engine stops it too. Stores the result in *Result (when not null) and returns true,
    // or stores the script's error in Error and returns false.
    virtual bool CallScript(const QJSValue& Function, const QJSValue& This,
                            std::span<const Variant> Args, Variant* Result,
                            TScriptErrorInfo& Error) = 0;

protected:
    ~IJsScriptCaller() = default;
};

// The bridge of one engine. Objects are known to scripts by handles, their places in the
// bridge's tables.
class TJsBridge final : public IJsObjectSide {
public:
    TJsBridge(QJSEngine& Js, TJsGlue& Glue, IScriptSite& Site, IJsScriptCaller& Caller);
    ~TJsBridge();
    TJsBridge(const TJsBridge&) = delete;
    TJsBridge& operator=(const TJsBridge&) = delete;

    TJsValues& Values() { return FValues; }

    // Releases every object the scripts reached and disconnects the script objects handed to
    // automation, as destroying the bridge does; the bridge can then serve new code. The script
    // faces of type information made while the engine was pristine stay, for later code.
    void Clear();
    // Whether no script has run since the engine was made or restored: what the bridge makes
    // then can be kept across Clear (the engine records it as it is).
    void SetPristine(bool Pristine) { FPristine = Pristine; }

    // Makes Object a global of the scripts under Name (null when Object is null); with
    // AddMembers, the members of its type information become globals too.
    void AddObject(const QString& Name, const TComPtr<IDispatch>& Object, bool AddMembers);

    // What scripts call through the bridge object. Failures are thrown in the script.
    // Calls member DispId of object Handle as Flags asks, with the script array Args.
    QJSValue Invoke(int Handle, DISPID DispId, uint16_t Flags, const QJSValue& Args);
    // Calls the member Name. With MethodWhenNoProperty (a property read of a typeless
    // object), a name the object does not have reads as undefined, and a member that cannot be
    // read as a property reads as a function that calls it as a method.
    QJSValue InvokeByName(int Handle, const QString& Name, uint16_t Flags, const QJSValue& Args,
                          bool MethodWhenNoProperty);
    // A new object of the class ProgID, wrapped.
    QJSValue Create(const QString& ProgID);
    // The items of the collection Handle, as a script array.
    QJSValue Enumerate(int Handle);
    // The bounds and items of the array of variants Handle.
    QJSValue ArrayData(int Handle);
    // Loads the part of the set-up code called Name.
    void LoadModule(const QString& Name);

    // A script object's automation face at work: member Name (the object itself when empty).
    HRESULT InvokeScriptObject(const QJSValue& Object, const QString& Name, uint16_t Flags,
                               std::span<Variant> Args, Variant* Result, TExcepInfo* ExcepInfo);

    QJSValue ObjectToJs(IDispatch* Object) override;
    QJSValue ArrayToJs(const TVarArray& Array) override;
    std::optional<Variant> AutomationValueOf(const QJSValue& Value) override;
    Variant ScriptObjectToAutomation(const QJSValue& Value) override;

private:
    IDispatch* Object(int Handle) const;
    QJSValue Wrap(IDispatch* Object);
    QJSValue InterfaceOf(const TInterfaceInfo& Info);
    QJSValue ThrowRuntimeError(int32_t Number, const QString& Description);
    QJSValue ThrowFailedCall(HRESULT Hr, const TExcepInfo& Info);

    QJSEngine& FJs;
    TJsGlue& FGlue;
    IScriptSite& FSite;
    IJsScriptCaller& FCaller;
    TJsValues FValues;
    // Automation objects the scripts reached, held until the engine goes; a handle is the
    // place in FObjects.
    std::vector<TComPtr<IDispatch>> FObjects;
    QHash<IDispatch*, int> FHandles;
    std::vector<TVarArray> FArrays;
    QHash<const TInterfaceInfo*, QJSValue> FInterfaces;
    // Those of FInterfaces made after a script ran: they go at Clear.
    std::vector<const TInterfaceInfo*> FTemporaryInterfaces;
    bool FPristine = true;
    std::shared_ptr<TJsScriptObjects> FScriptObjects;
};

// The object through which the set-up code reaches the bridge. Scripts hold it, so it outlives
// the script engine.
class TJsBridgeObject : public QObject {
    Q_OBJECT
public:
    explicit TJsBridgeObject(TJsBridge& Bridge)
        : FBridge(Bridge) {}

    Q_INVOKABLE QJSValue call(int Handle, int DispId, int Flags, QJSValue Args);
    Q_INVOKABLE QJSValue getByName(int Handle, QString Name);
    Q_INVOKABLE QJSValue callByName(int Handle, QString Name, int Flags, QJSValue Args);
    Q_INVOKABLE QJSValue create(QString ProgID);
    Q_INVOKABLE QJSValue enumerate(int Handle);
    Q_INVOKABLE QJSValue arrayData(int Handle);
    Q_INVOKABLE void loadModule(QString Name);

private:
    TJsBridge& FBridge;
};
