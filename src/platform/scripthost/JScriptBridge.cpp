/*
 * Connects a QJSEngine and automation objects in both directions. Automation objects reach scripts
 * as glue-made wrappers around an integer handle: an index into FObjects, given out once per
 * object pointer by Wrap. Calls on those wrappers come back through TJsBridgeObject into Invoke,
 * InvokeByName, Enumerate and ArrayData, which convert arguments and results with FValues. Script
 * objects reach automation as TJsObjectDispatch faces holding an index into a shared
 * TJsScriptObjects table, and ObjectToJs hands back the original script value for its own faces.
 * Clear and the destructor cut every face loose by nulling the table's Bridge.
 */
#include "platform/scripthost/JScriptBridge.h"

#include "platform/automation/DispatchImpl.h"
#include "platform/automation/TypeInfo.h"
#include "platform/scripthost/JScriptGlue.h"

#include <QJSEngine>
#include <QStringList>
#include <algorithm>

// The script objects handed out to automation by one bridge; the bridge empties it (Bridge
// null) before it goes, so their faces fail from then on instead of touching a dead engine.
struct TJsScriptObjects {
    // Null once the bridge is destroyed or cleared; every face checks it before calling.
    TJsBridge* Bridge = nullptr;
    // Each face's FIndex points here; the table only grows until the bridge clears it.
    std::vector<QJSValue> Values;
};

namespace {

// A private interface id: asks a dispatch object whether it is a script object's face.
constexpr GUID IID_JScriptObject{
    0x6A1C0F1E, 0x3B52, 0x4C7D, {0x9E, 0x21, 0x5B, 0x44, 0x0D, 0x7A, 0x8C, 0x31}};

// The automation face of a script object: members by name (dispatch identifiers given out in
// the order names are asked for), DISPID_VALUE calls the object itself.
class TJsObjectDispatch final : public TDispatchImpl<> {
public:
    TJsObjectDispatch(std::shared_ptr<TJsScriptObjects> Table, size_t Index)
        : FTable(std::move(Table))
        , FIndex(Index) {}

    HRESULT GetIDsOfNames(const QString& Name, DISPID& DispId) override {
        // Example: asking for "foo", "bar", then "foo" gives 1, 2, 1. Names are matched exactly
        // and never refused; whether the script object actually has the name only matters when
        // Invoke runs.
        qsizetype index = FNames.indexOf(Name);
        if (index < 0) {
            FNames.append(Name);
            index = FNames.size() - 1;
        }
        // Numbering starts at 1, so no name ever gets DISPID_VALUE (0).
        DispId = static_cast<DISPID>(index + 1);
        return S_OK;
    }
    HRESULT Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                   TExcepInfo* ExcepInfo, uint32_t* ArgErr) override;

    const TJsScriptObjects* Table() const { return FTable.get(); }
    size_t Index() const { return FIndex; }

private:
    ~TJsObjectDispatch() override = default;

    // ObjectToJs asks for this id to tell its faces apart from other dispatch objects.
    bool HasInterface(const GUID& IID) override { return IID == IID_JScriptObject; }

    std::shared_ptr<TJsScriptObjects> FTable;
    const size_t FIndex;
    QStringList FNames;
};

HRESULT TJsObjectDispatch::Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args,
                                  Variant* Result, TExcepInfo* ExcepInfo, uint32_t*) {
    TJsBridge* bridge = FTable->Bridge;
    // A face whose bridge was destroyed or cleared reports a disconnected object instead of
    // reaching into the engine.
    if (!bridge || FIndex >= FTable->Values.size()) {
        return RPC_E_DISCONNECTED;
    }
    QString name;
    if (DispId != DISPID_VALUE) {
        // Only identifiers this face has handed out through GetIDsOfNames are accepted.
        if (DispId < 1 || DispId > FNames.size()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        name = FNames[DispId - 1];
    }
    // Copied: the call may add script objects and move the table.
    const QJSValue object = FTable->Values[FIndex];
    return bridge->InvokeScriptObject(object, name, Flags, Args, Result, ExcepInfo);
}

} // namespace

TJsBridge::TJsBridge(QJSEngine& Js, TJsGlue& Glue, IScriptSite& Site, IJsScriptCaller& Caller)
    : FJs(Js)
    , FGlue(Glue)
    , FSite(Site)
    , FCaller(Caller)
    , FValues(Js, *this)
    , FScriptObjects(std::make_shared<TJsScriptObjects>()) {
    // The table points back at its bridge so that faces can reach it.
    FScriptObjects->Bridge = this;
}

TJsBridge::~TJsBridge() {
    FScriptObjects->Bridge = nullptr;
    // Faces that outlive the bridge keep the table alive through their shared pointer, but it no
    // longer holds any script values.
    FScriptObjects->Values.clear();
}

void TJsBridge::Clear() {
    FScriptObjects->Bridge = nullptr;
    FScriptObjects->Values.clear();
    // A new table: faces made before Clear stay tied to the old one. ObjectToJs therefore no
    // longer treats them as its own, and their calls return RPC_E_DISCONNECTED.
    FScriptObjects = std::make_shared<TJsScriptObjects>();
    FScriptObjects->Bridge = this;
    // Object handles and array handles start again from 0.
    FObjects.clear();
    FHandles.clear();
    FArrays.clear();
    // Interfaces that the glue recorded while the bridge was pristine stay cached; the others are
    // dropped and built again when next needed.
    for (const TInterfaceInfo* info : FTemporaryInterfaces) {
        FInterfaces.remove(info);
    }
    FTemporaryInterfaces.clear();
}

void TJsBridge::AddObject(const QString& Name, const TComPtr<IDispatch>& Object, bool AddMembers) {
    // A null object sets the global to null and skips adding members.
    QJSValue wrapped = Object ? Wrap(Object.get()) : QJSValue(QJSValue::NullValue);
    FJs.globalObject().setProperty(Name, wrapped);
    if (AddMembers && Object) {
        if (const TInterfaceInfo* info = Object->GetTypeInfo()) {
            FGlue.AddMembers.call({wrapped, InterfaceOf(*info)});
        }
    }
}

void TJsBridge::LoadModule(const QString& Name) {
    if (!FGlue.LoadModule(Name)) {
        FGlue.ThrowSetUpFailure();
    }
}

QJSValue TJsBridge::ObjectToJs(IDispatch* Object) {
    void* own = nullptr;
    // A successful QueryInterface adds a reference, which is released once the table and index
    // have been read.
    if (SUCCEEDED(Object->QueryInterface(IID_JScriptObject, &own))) {
        auto* face = static_cast<TJsObjectDispatch*>(static_cast<IDispatch*>(own));
        // A face from another bridge, or from before a Clear, is wrapped like any other dispatch
        // object.
        const bool mine = face->Table() == FScriptObjects.get();
        const size_t index = face->Index();
        face->Release();
        if (mine && index < FScriptObjects->Values.size()) {
            return FScriptObjects->Values[index];
        }
    }
    return Wrap(Object);
}

QJSValue TJsBridge::ArrayToJs(const TVarArray& Array) {
    if (!FGlue.LoadExtras()) {
        return FGlue.ThrowSetUpFailure();
    }
    // The script sees only the array's index into FArrays; ArrayData and AutomationValueOf look it
    // up from there.
    FArrays.push_back(Array);
    return FGlue.MakeSafeArray.call({static_cast<int>(FArrays.size() - 1)});
}

std::optional<Variant> TJsBridge::AutomationValueOf(const QJSValue& Value) {
    // A wrapper made by Wrap carries its object handle here; a handle that names no object gives
    // Null.
    const QJSValue handle = Value.property(QStringLiteral("__dispatchHandle__"));
    if (handle.isNumber()) {
        IDispatch* object = Object(handle.toInt());
        return object ? Variant(object) : Variant::Null();
    }
    const QJSValue array = Value.property(QStringLiteral("__safeArrayHandle__"));
    // An index outside FArrays means the value is not one of this bridge's arrays.
    if (array.isNumber() && array.toInt() >= 0 &&
        static_cast<size_t>(array.toInt()) < FArrays.size()) {
        return Variant(FArrays[static_cast<size_t>(array.toInt())]);
    }
    // Neither kind of wrapper.
    return std::nullopt;
}

Variant TJsBridge::ScriptObjectToAutomation(const QJSValue& Value) {
    // Each call adds a new entry and a new face, even for a value already handed out.
    FScriptObjects->Values.push_back(Value);
    return Variant(TComPtr<IDispatch>(
        new TJsObjectDispatch(FScriptObjects, FScriptObjects->Values.size() - 1)));
}

QJSValue TJsBridge::ThrowRuntimeError(int32_t Number, const QString& Description) {
    return FGlue.Throw(JScriptError(Number), Description, JScriptRuntimeErrorSource());
}

IDispatch* TJsBridge::Object(int Handle) const {
    if (Handle < 0 || static_cast<size_t>(Handle) >= FObjects.size()) {
        return nullptr;
    }
    return FObjects[static_cast<size_t>(Handle)].get();
}

QJSValue TJsBridge::InterfaceOf(const TInterfaceInfo& Info) {
    // One script description per type-information address, built once and then reused.
    auto found = FInterfaces.constFind(&Info);
    if (found != FInterfaces.constEnd()) {
        return *found;
    }
    // One entry per name: [name, dispid, isFunction, canGet, canPut]. A member is a function
    // when it is a method or a property read with arguments.
    struct TEntry {
        QString Name;
        DISPID Id;
        bool IsFunction = false;
        bool CanGet = false;
        bool CanPut = false;
    };
    std::vector<TEntry> entries;
    for (const TMemberInfo& member : Info.Members) {
        const QString name = QLatin1String(member.Name);
        // Names are merged with case ignored, so a property's get and put rows form a single entry
        // that keeps the first row's spelling and dispatch identifier.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const TEntry& e) {
            return e.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == entries.end()) {
            entries.push_back({name, member.DispId});
            it = entries.end() - 1;
        }
        switch (member.Kind) {
        case TMemberKind::Method:
            it->IsFunction = true;
            break;
        case TMemberKind::PropertyGet:
            it->CanGet = true;
            // Example: an "Item" get with one parameter plus an "Item" put gives [Item, id, true,
            // true, true]; a get with no parameters stays a plain property.
            it->IsFunction = it->IsFunction || member.ArgCount() > 0;
            break;
        case TMemberKind::PropertyPut:
            it->CanPut = true;
            break;
        }
    }
    QJSValue list = FJs.newArray(static_cast<uint>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        QJSValue entry = FJs.newArray(5);
        entry.setProperty(0, entries[i].Name);
        entry.setProperty(1, entries[i].Id);
        entry.setProperty(2, entries[i].IsFunction);
        entry.setProperty(3, entries[i].CanGet);
        entry.setProperty(4, entries[i].CanPut);
        list.setProperty(static_cast<quint32>(i), entry);
    }
    QJSValue iface = FGlue.MakeInterface.call({list});
    FInterfaces.insert(&Info, iface);
    // Recorded only while pristine, and only if the glue accepts its functions; any other
    // interface goes on the list that Clear forgets.
    if (!FPristine || !FGlue.RecordObjects(iface.property(QStringLiteral("functions")))) {
        FTemporaryInterfaces.push_back(&Info);
    }
    return iface;
}

QJSValue TJsBridge::Wrap(IDispatch* Object) {
    // The same object pointer always gets the same handle back, and FObjects holds the object
    // until Clear.
    int handle = FHandles.value(Object, -1);
    if (handle < 0) {
        handle = static_cast<int>(FObjects.size());
        FObjects.emplace_back(Object);
        FHandles.insert(Object, handle);
    }
    const TInterfaceInfo* info = Object->GetTypeInfo();
    // Objects without type information are wrapped by the glue's extras, which must load first; a
    // failed load raises the set-up failure in the script.
    if (!info && !FGlue.LoadExtras()) {
        return FGlue.ThrowSetUpFailure();
    }
    return FGlue.Wrap.call({handle, info ? InterfaceOf(*info) : QJSValue(QJSValue::NullValue)});
}

QJSValue TJsBridge::ThrowFailedCall(HRESULT Hr, const TExcepInfo& Info) {
    if (Hr == DISP_E_EXCEPTION) {
        // The member's exception record wins; empty fields fall back to E_FAIL, the text for the
        // code, and the runtime-error source.
        return FGlue.Throw(Info.SCode != S_OK ? Info.SCode : E_FAIL,
                           Info.Description.isEmpty() ? HResultText(Info.SCode) : Info.Description,
                           Info.Source.isEmpty() ? JScriptRuntimeErrorSource() : Info.Source);
    }
    if (Hr == DISP_E_MEMBERNOTFOUND || Hr == DISP_E_UNKNOWNNAME) {
        // Unknown members become script error 438 with the engines' usual text.
        return ThrowRuntimeError(438,
                                 QStringLiteral("Object doesn't support this property or method"));
    }
    return FGlue.Throw(Hr, HResultText(Hr), JScriptRuntimeErrorSource());
}

QJSValue TJsBridge::Invoke(int Handle, DISPID DispId, uint16_t Flags, const QJSValue& Args) {
    IDispatch* object = Object(Handle);
    if (!object) {
        return ThrowRuntimeError(424, QStringLiteral("Object required"));
    }
    std::vector<Variant> args = FValues.FromJsArray(Args);
    // Scripts cannot take [out] values back; trailing [out] parameters they leave out are given
    // placeholders.
    if (const TInterfaceInfo* type = object->GetTypeInfo()) {
        if (const TMemberInfo* member = type->FindMember(DispId, Flags)) {
            // Example: if a member's second parameter is [out] and the script passes one argument,
            // an Empty placeholder is added. Filling stops at the first parameter that is not
            // [out].
            while (args.size() < member->ArgCount() && member->Params[args.size()].IsOut()) {
                args.emplace_back();
            }
        }
    }
    Variant result;
    TExcepInfo info;
    uint32_t argErr = 0;
    const HRESULT hr = object->Invoke(DispId, Flags, args, &result, &info, &argErr);
    if (FAILED(hr)) {
        return ThrowFailedCall(hr, info);
    }
    return FValues.ToJs(result);
}

QJSValue TJsBridge::InvokeByName(int Handle, const QString& Name, uint16_t Flags,
                                 const QJSValue& Args, bool MethodWhenNoProperty) {
    IDispatch* object = Object(Handle);
    if (!object) {
        return ThrowRuntimeError(424, QStringLiteral("Object required"));
    }
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(Name, id))) {
        // For getByName, a name the object does not know reads as undefined rather than failing.
        if (MethodWhenNoProperty) {
            return QJSValue(QJSValue::UndefinedValue);
        }
        return ThrowFailedCall(DISP_E_UNKNOWNNAME, {});
    }
    std::vector<Variant> args = FValues.FromJsArray(Args);
    Variant result;
    TExcepInfo info;
    uint32_t argErr = 0;
    const HRESULT hr = object->Invoke(id, Flags, args, &result, &info, &argErr);
    // For getByName, a name that is known but refuses a plain read is answered by the glue's
    // MethodByName for that handle and name instead of raising. Such a member may be a method, or
    // a property that needs arguments.
    if (MethodWhenNoProperty && (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT)) {
        return FGlue.MethodByName.call({Handle, Name});
    }
    if (FAILED(hr)) {
        return ThrowFailedCall(hr, info);
    }
    return FValues.ToJs(result);
}

QJSValue TJsBridge::Create(const QString& ProgID) {
    TComPtr<IDispatch> object = FSite.CreateObject(ProgID);
    if (!object) {
        // A ProgID the site cannot create gives script error 429.
        return ThrowRuntimeError(429, QStringLiteral("Automation server can't create object"));
    }
    return Wrap(object.get());
}

QJSValue TJsBridge::Enumerate(int Handle) {
    IDispatch* object = Object(Handle);
    if (!object) {
        return ThrowRuntimeError(424, QStringLiteral("Object required"));
    }
    Variant result;
    TExcepInfo info;
    uint32_t argErr = 0;
    // Asked for as either a method or a property read; any result other than an array counts as
    // not a collection, and the array's elements become a script array.
    const HRESULT hr = object->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {},
                                      &result, &info, &argErr);
    if (FAILED(hr)) {
        if (hr == DISP_E_MEMBERNOTFOUND) {
            return ThrowRuntimeError(451, QStringLiteral("Object not a collection"));
        }
        return ThrowFailedCall(hr, info);
    }
    if (!result.IsArray()) {
        return ThrowRuntimeError(451, QStringLiteral("Object not a collection"));
    }
    return FValues.ToJsArray(result.VArray().Elements());
}

QJSValue TJsBridge::ArrayData(int Handle) {
    if (Handle < 0 || static_cast<size_t>(Handle) >= FArrays.size()) {
        // A handle outside FArrays gives script error 5029.
        return ThrowRuntimeError(5029, QStringLiteral("Array expected"));
    }
    // Copied: converting elements may add arrays and move the table.
    const TVarArray array = FArrays[static_cast<size_t>(Handle)];
    QJSValue bounds = FJs.newArray(static_cast<uint>(array.DimCount()));
    // Dimensions count from 1. Example: a 2×3 array with low bounds 0 gives bounds [[0,1],[0,2]].
    for (int32_t d = 1; d <= array.DimCount(); ++d) {
        QJSValue bound = FJs.newArray(2);
        bound.setProperty(0, array.LowBound(d));
        bound.setProperty(1, array.HighBound(d));
        bounds.setProperty(static_cast<quint32>(d - 1), bound);
    }
    const QJSValue items = FValues.ToJsArray(array.Elements());
    QJSValue data = FJs.newObject();
    data.setProperty(QStringLiteral("bounds"), bounds);
    data.setProperty(QStringLiteral("items"), items);
    return data;
}

HRESULT TJsBridge::InvokeScriptObject(const QJSValue& Object, const QString& Name, uint16_t Flags,
                                      std::span<Variant> Args, Variant* Result,
                                      TExcepInfo* ExcepInfo) {
    QJSValue target = Object;
    QJSValue self = QJSValue(QJSValue::UndefinedValue);
    if (!Name.isEmpty()) {
        // A put sets the script property directly and needs exactly one argument, the new value.
        if (Flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (Args.size() != 1) {
                return DISP_E_BADPARAMCOUNT;
            }
            QJSValue object = Object;
            object.setProperty(Name, FValues.ToJs(Args[0]));
            return S_OK;
        }
        target = Object.property(Name);
        self = Object;
        // A property that is not a function, or any call that is not a method call, counts as a
        // property read. It takes no arguments, so a callable read this way returns the function
        // value itself.
        if (!target.isCallable() || !(Flags & DISPATCH_METHOD)) {
            if (!(Flags & DISPATCH_PROPERTYGET) || !Args.empty()) {
                return DISP_E_MEMBERNOTFOUND;
            }
            if (Result) {
                *Result = FValues.FromJs(target);
            }
            return S_OK;
        }
    } else if (!Object.isCallable()) {
        if (!(Flags & DISPATCH_PROPERTYGET) || !Args.empty()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        if (Result) {
            *Result = Variant(Object.toString());
        }
        return S_OK;
    }
    TScriptErrorInfo error;
    // Functions run through the caller, with the object as this for named members and undefined
    // when calling the object itself. A script error comes back as DISP_E_EXCEPTION carrying its
    // number, source and text.
    if (!FCaller.CallScript(target, self, Args, Result, error)) {
        if (ExcepInfo) {
            *ExcepInfo = {error.Number, error.Source, error.Description};
        }
        return DISP_E_EXCEPTION;
    }
    return S_OK;
}

// The entry points the glue script calls; each forwards to the bridge, converting the flags to the
// automation width.
QJSValue TJsBridgeObject::call(int Handle, int DispId, int Flags, QJSValue Args) {
    return FBridge.Invoke(Handle, DispId, static_cast<uint16_t>(Flags), Args);
}

QJSValue TJsBridgeObject::getByName(int Handle, QString Name) {
    // A read with no arguments; true enables the fall-back to MethodByName.
    return FBridge.InvokeByName(Handle, Name, DISPATCH_PROPERTYGET, QJSValue(), true);
}

QJSValue TJsBridgeObject::callByName(int Handle, QString Name, int Flags, QJSValue Args) {
    return FBridge.InvokeByName(Handle, Name, static_cast<uint16_t>(Flags), Args, false);
}

QJSValue TJsBridgeObject::create(QString ProgID) {
    return FBridge.Create(ProgID);
}

QJSValue TJsBridgeObject::enumerate(int Handle) {
    return FBridge.Enumerate(Handle);
}

QJSValue TJsBridgeObject::arrayData(int Handle) {
    return FBridge.ArrayData(Handle);
}

void TJsBridgeObject::loadModule(QString Name) {
    FBridge.LoadModule(Name);
}
