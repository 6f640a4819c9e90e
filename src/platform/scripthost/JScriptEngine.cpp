#include "platform/scripthost/JScriptEngine.h"

#include "platform/automation/DispatchImpl.h"
#include "platform/automation/OleDate.h"
#include "platform/automation/TypeInfo.h"
#include "platform/scripthost/JScriptGlue.h"

#include <QDateTime>
#include <QHash>
#include <QJSEngine>
#include <QObject>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The run-time errors of the language, as automation error codes.
constexpr int32_t JScriptError(int32_t Number) {
    return static_cast<int32_t>(0x800A0000u | static_cast<uint32_t>(Number));
}
constexpr int32_t ErrCannotCreateObject = JScriptError(429);
constexpr int32_t ErrNotDefined = JScriptError(5009);
constexpr int32_t ErrThrownNotCaught = JScriptError(5022);
constexpr int32_t ErrInterrupted = static_cast<int32_t>(0x80004004u); // E_ABORT

const QString CompileErrorSource = QStringLiteral("JScript compilation error");
const QString RuntimeErrorSource = QStringLiteral("JScript runtime error");

// The file name of the code given to the n-th AddCode, as the engine reports it in stacks.
QString BlockName(int Number) {
    return QStringLiteral("jscript-block-%1").arg(Number);
}

// Dates of automation, in local time, to and from those of scripts, to the millisecond (the
// split and join of OleDate.h work to the second).
QDateTime DateTimeFromOle(double Value) {
    const double days = std::trunc(Value);
    const double fraction = std::fabs(Value - days);
    const QDate date = OleEpoch().addDays(static_cast<qint64>(days));
    const auto msecs = static_cast<int>(std::llround(fraction * 86400000.0));
    return QDateTime(date, QTime(0, 0)).addMSecs(msecs);
}

double OleFromDateTime(const QDateTime& Value) {
    const QDateTime local = Value.toLocalTime();
    const double days = static_cast<double>(OleEpoch().daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + fraction : days - fraction;
}

// A private interface id: asks a dispatch object whether it is a script object of this kind.
constexpr GUID IID_JScriptObject{
    0x6A1C0F1E, 0x3B52, 0x4C7D, {0x9E, 0x21, 0x5B, 0x44, 0x0D, 0x7A, 0x8C, 0x31}};

class TJScriptEngine;

// The script objects handed out to automation by one engine; the engine empties it (Engine
// null) before it goes, so the faces below fail from then on instead of touching a dead engine.
struct TJsObjectTable {
    TJScriptEngine* Engine = nullptr;
    std::vector<QJSValue> Values;
};

// The automation face of a script object: members by name (dispatch identifiers given out in
// the order names are asked for), DISPID_VALUE calls the object itself.
class TJsObjectDispatch final : public TDispatchImpl<> {
public:
    TJsObjectDispatch(std::shared_ptr<TJsObjectTable> Table, size_t Index)
        : FTable(std::move(Table))
        , FIndex(Index) {}

    HRESULT GetIDsOfNames(const QString& Name, DISPID& DispId) override {
        qsizetype index = FNames.indexOf(Name);
        if (index < 0) {
            FNames.append(Name);
            index = FNames.size() - 1;
        }
        DispId = static_cast<DISPID>(index + 1);
        return S_OK;
    }
    HRESULT Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                   TExcepInfo* ExcepInfo, uint32_t* ArgErr) override;

    const TJsObjectTable* Table() const { return FTable.get(); }
    size_t Index() const { return FIndex; }

private:
    ~TJsObjectDispatch() override = default;

    bool HasInterface(const GUID& IID) override { return IID == IID_JScriptObject; }

    std::shared_ptr<TJsObjectTable> FTable;
    const size_t FIndex;
    QStringList FNames;
};

// What scripts call to reach automation objects and the host.
class TJsBridge : public QObject {
    Q_OBJECT
public:
    explicit TJsBridge(TJScriptEngine& Engine)
        : FEngine(Engine) {}

    Q_INVOKABLE QJSValue call(int Handle, int DispId, int Flags, QJSValue Args);
    Q_INVOKABLE QJSValue getByName(int Handle, QString Name);
    Q_INVOKABLE QJSValue callByName(int Handle, QString Name, int Flags, QJSValue Args);
    Q_INVOKABLE QJSValue create(QString ProgID);
    Q_INVOKABLE QJSValue enumerate(int Handle);
    Q_INVOKABLE QJSValue arrayData(int Handle);
    Q_INVOKABLE void loadExtras();

private:
    TJScriptEngine& FEngine;
};

class TJScriptEngine final : public IScriptEngine {
public:
    explicit TJScriptEngine(IScriptSite& Site);
    ~TJScriptEngine() override;

    void AddObject(const QString& Name, const TComPtr<IDispatch>& Object, bool AddMembers) override;
    void AddCode(const QString& Code) override;
    Variant Run(const QString& Name, std::span<Variant> Args) override;
    void Interrupt() override { FJs.setInterrupted(true); }

    // The bridge's work.
    QJSValue Invoke(int Handle, DISPID DispId, uint16_t Flags, const QJSValue& Args);
    QJSValue InvokeByName(int Handle, const QString& Name, uint16_t Flags, const QJSValue& Args,
                          bool MethodWhenNoProperty);
    QJSValue Create(const QString& ProgID);
    QJSValue Enumerate(int Handle);
    QJSValue ArrayData(int Handle);
    // Compiles the rarer part of the set-up code, once; false when that failed (a fault of the
    // set-up code, which its tests catch).
    bool LoadExtras();
    QJSValue ThrowSetUpFailure();
    // A script object's automation face at work.
    HRESULT InvokeScriptObject(const QJSValue& Object, const QString& Name, uint16_t Flags,
                               std::span<Variant> Args, Variant* Result, TExcepInfo* ExcepInfo);

    QJSValue ToJs(const Variant& Value);
    Variant FromJs(const QJSValue& Value);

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

    IDispatch* Object(int Handle) const;
    QJSValue Wrap(IDispatch* Object);
    QJSValue InterfaceOf(const TInterfaceInfo& Info);
    std::vector<Variant> ArgsFromJs(const QJSValue& Args);
    QJSValue Throw(int32_t Number, const QString& Description, const QString& Source);
    QJSValue ThrowFailedCall(HRESULT Hr, const TExcepInfo& Info);
    // The error that a value thrown by a script stands for.
    TScriptErrorInfo ErrorOf(const QJSValue& Thrown, bool Compiling) const;
    [[noreturn]] void Raise(const QJSValue& Thrown, bool Compiling) const;

    IScriptSite& FSite;
    // Declared before the engine, destroyed after it: scripts hold the bridge.
    std::unique_ptr<TJsBridge> FBridge;
    QJSEngine FJs;
    int FCallDepth = 0;
    // The functions of the engine's set-up code (JScriptGlue).
    QJSValue FGlue;
    QJSValue FWrap, FAddMembers, FMakeInterface, FMakeError, FCallFunction;
    // Of the extras; undefined until loaded.
    QJSValue FMakeSafeArray, FMethodByName;
    // Automation objects the scripts reached, held until the engine goes; a handle is the
    // place in FObjects.
    std::vector<TComPtr<IDispatch>> FObjects;
    QHash<IDispatch*, int> FHandles;
    std::vector<TVarArray> FArrays;
    QHash<const TInterfaceInfo*, QJSValue> FInterfaces;
    std::shared_ptr<TJsObjectTable> FScriptObjects = std::make_shared<TJsObjectTable>();
    // The text of each AddCode, for the text of an error's line.
    QStringList FBlocks;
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
        info.Source = RuntimeErrorSource;
        info.Description = QStringLiteral("The script was interrupted");
        throw EScriptError(info);
    }
}

TJScriptEngine::TJScriptEngine(IScriptSite& Site)
    : FSite(Site)
    , FBridge(std::make_unique<TJsBridge>(*this)) {
    FScriptObjects->Engine = this;
    QJSValue bridge = FJs.newQObject(FBridge.get());
    QJSEngine::setObjectOwnership(FBridge.get(), QJSEngine::CppOwnership);
    const QJSValue setUp = FJs.evaluate(JScriptGlueCode(), QStringLiteral("jscript-host"));
    FGlue = setUp.call({bridge, FJs.globalObject()});
    if (setUp.isError() || FGlue.isError() || !FGlue.isObject()) {
        throw std::logic_error("The JScript engine's set-up failed: " +
                               (setUp.isError() ? setUp : FGlue).toString().toStdString());
    }
    FWrap = FGlue.property(QStringLiteral("wrap"));
    FAddMembers = FGlue.property(QStringLiteral("addMembers"));
    FMakeInterface = FGlue.property(QStringLiteral("makeInterface"));
    FMakeError = FGlue.property(QStringLiteral("makeError"));
    FCallFunction = FGlue.property(QStringLiteral("callFunction"));
}

bool TJScriptEngine::LoadExtras() {
    if (FMakeSafeArray.isCallable()) {
        return true;
    }
    const QJSValue setUp =
        FJs.evaluate(JScriptGlueExtrasCode(), QStringLiteral("jscript-host-extras"));
    const QJSValue result = setUp.call({FJs.newQObject(FBridge.get()), FJs.globalObject(), FGlue});
    const QJSValue extras = FGlue.property(QStringLiteral("extras"));
    if (setUp.isError() || result.isError() || !extras.isObject()) {
        return false;
    }
    FMakeSafeArray = extras.property(QStringLiteral("makeSafeArray"));
    FMethodByName = extras.property(QStringLiteral("methodByName"));
    return FMakeSafeArray.isCallable() && FMethodByName.isCallable();
}

TJScriptEngine::~TJScriptEngine() {
    FScriptObjects->Engine = nullptr;
    FScriptObjects->Values.clear();
}

QJSValue TJScriptEngine::ThrowSetUpFailure() {
    return Throw(E_FAIL, QStringLiteral("The JScript engine's set-up failed"), RuntimeErrorSource);
}

IDispatch* TJScriptEngine::Object(int Handle) const {
    if (Handle < 0 || static_cast<size_t>(Handle) >= FObjects.size()) {
        return nullptr;
    }
    return FObjects[static_cast<size_t>(Handle)].get();
}

QJSValue TJScriptEngine::InterfaceOf(const TInterfaceInfo& Info) {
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
    QJSValue iface = FMakeInterface.call({list});
    FInterfaces.insert(&Info, iface);
    return iface;
}

QJSValue TJScriptEngine::Wrap(IDispatch* Object) {
    int handle = FHandles.value(Object, -1);
    if (handle < 0) {
        handle = static_cast<int>(FObjects.size());
        FObjects.emplace_back(Object);
        FHandles.insert(Object, handle);
    }
    const TInterfaceInfo* info = Object->GetTypeInfo();
    if (!info && !LoadExtras()) {
        return ThrowSetUpFailure();
    }
    return FWrap.call({handle, info ? InterfaceOf(*info) : QJSValue(QJSValue::NullValue)});
}

QJSValue TJScriptEngine::ToJs(const Variant& Value) {
    switch (Value.VType()) {
    case VT_EMPTY:
        return QJSValue(QJSValue::UndefinedValue);
    case VT_NULL:
        return QJSValue(QJSValue::NullValue);
    case VT_BOOL:
        return QJSValue(Value.VBool());
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
        return QJSValue(Value.ToInt32());
    case VT_R4:
    case VT_R8:
        return QJSValue(Value.ToDouble());
    case VT_CY:
        return QJSValue(static_cast<double>(Value.VCy()) / 10000.0);
    case VT_DATE:
        return FJs.toScriptValue(DateTimeFromOle(Value.VR8()));
    case VT_BSTR:
        return QJSValue(Value.VStr());
    case VT_ERROR:
        return Value.VI4() == DISP_E_PARAMNOTFOUND ? QJSValue(QJSValue::UndefinedValue)
                                                   : QJSValue(Value.VI4());
    case VT_DISPATCH: {
        IDispatch* object = Value.VDispatch();
        if (!object) {
            return QJSValue(QJSValue::NullValue);
        }
        void* own = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_JScriptObject, &own))) {
            auto* face = static_cast<TJsObjectDispatch*>(static_cast<IDispatch*>(own));
            const bool mine = face->Table() == FScriptObjects.get();
            const size_t index = face->Index();
            face->Release();
            if (mine && index < FScriptObjects->Values.size()) {
                return FScriptObjects->Values[index];
            }
        }
        return Wrap(object);
    }
    default:
        if (Value.IsArray()) {
            if (!LoadExtras()) {
                return ThrowSetUpFailure();
            }
            FArrays.push_back(Value.VArray());
            return FMakeSafeArray.call({static_cast<int>(FArrays.size() - 1)});
        }
        return QJSValue(Value.ToString());
    }
}

Variant TJScriptEngine::FromJs(const QJSValue& Value) {
    if (Value.isUndefined()) {
        return Variant();
    }
    if (Value.isNull()) {
        return Variant::Null();
    }
    if (Value.isBool()) {
        return Variant(Value.toBool());
    }
    if (Value.isNumber()) {
        // Whole numbers in range are Longs, as the language hands them to automation.
        const double number = Value.toNumber();
        if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max() &&
            !(number == 0.0 && std::signbit(number))) {
            return Variant(static_cast<int32_t>(number));
        }
        return Variant(number);
    }
    if (Value.isString()) {
        return Variant(Value.toString());
    }
    if (Value.isDate()) {
        return Variant::Date(OleFromDateTime(Value.toDateTime()));
    }
    const QJSValue handle = Value.property(QStringLiteral("__dispatchHandle__"));
    if (handle.isNumber()) {
        IDispatch* object = Object(handle.toInt());
        return object ? Variant(object) : Variant::Null();
    }
    const QJSValue array = Value.property(QStringLiteral("__safeArrayHandle__"));
    if (array.isNumber() && array.toInt() >= 0 &&
        static_cast<size_t>(array.toInt()) < FArrays.size()) {
        return Variant(FArrays[static_cast<size_t>(array.toInt())]);
    }
    if (Value.isArray()) {
        const int32_t length = Value.property(QStringLiteral("length")).toInt();
        TVarArray items({{0, length - 1}});
        for (int32_t i = 0; i < length; ++i) {
            items.Elements()[static_cast<size_t>(i)] =
                FromJs(Value.property(static_cast<quint32>(i)));
        }
        return Variant(std::move(items));
    }
    if (Value.isObject()) {
        FScriptObjects->Values.push_back(Value);
        return Variant(TComPtr<IDispatch>(
            new TJsObjectDispatch(FScriptObjects, FScriptObjects->Values.size() - 1)));
    }
    return Variant(Value.toString());
}

std::vector<Variant> TJScriptEngine::ArgsFromJs(const QJSValue& Args) {
    const int length = Args.property(QStringLiteral("length")).toInt();
    std::vector<Variant> args;
    args.reserve(static_cast<size_t>(std::max(0, length)));
    for (int i = 0; i < length; ++i) {
        args.push_back(FromJs(Args.property(static_cast<quint32>(i))));
    }
    return args;
}

QJSValue TJScriptEngine::Throw(int32_t Number, const QString& Description, const QString& Source) {
    FJs.throwError(FMakeError.call({Number, Description, Source}));
    return QJSValue(QJSValue::UndefinedValue);
}

QJSValue TJScriptEngine::ThrowFailedCall(HRESULT Hr, const TExcepInfo& Info) {
    if (Hr == DISP_E_EXCEPTION) {
        return Throw(Info.SCode != S_OK ? Info.SCode : E_FAIL,
                     Info.Description.isEmpty() ? HResultText(Info.SCode) : Info.Description,
                     Info.Source.isEmpty() ? RuntimeErrorSource : Info.Source);
    }
    if (Hr == DISP_E_MEMBERNOTFOUND || Hr == DISP_E_UNKNOWNNAME) {
        return Throw(JScriptError(438),
                     QStringLiteral("Object doesn't support this property or method"),
                     RuntimeErrorSource);
    }
    return Throw(Hr, HResultText(Hr), RuntimeErrorSource);
}

QJSValue TJScriptEngine::Invoke(int Handle, DISPID DispId, uint16_t Flags, const QJSValue& Args) {
    IDispatch* object = Object(Handle);
    if (!object) {
        return Throw(JScriptError(424), QStringLiteral("Object required"), RuntimeErrorSource);
    }
    std::vector<Variant> args = ArgsFromJs(Args);
    // Scripts cannot take [out] values back; trailing [out] parameters they leave out are given
    // placeholders.
    if (const TInterfaceInfo* type = object->GetTypeInfo()) {
        if (const TMemberInfo* member = type->FindMember(DispId, Flags)) {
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
    return ToJs(result);
}

QJSValue TJScriptEngine::InvokeByName(int Handle, const QString& Name, uint16_t Flags,
                                      const QJSValue& Args, bool MethodWhenNoProperty) {
    IDispatch* object = Object(Handle);
    if (!object) {
        return Throw(JScriptError(424), QStringLiteral("Object required"), RuntimeErrorSource);
    }
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(Name, id))) {
        if (MethodWhenNoProperty) {
            return QJSValue(QJSValue::UndefinedValue);
        }
        return ThrowFailedCall(DISP_E_UNKNOWNNAME, {});
    }
    std::vector<Variant> args = ArgsFromJs(Args);
    Variant result;
    TExcepInfo info;
    uint32_t argErr = 0;
    const HRESULT hr = object->Invoke(id, Flags, args, &result, &info, &argErr);
    if (MethodWhenNoProperty && (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT)) {
        return FMethodByName.call({Handle, Name});
    }
    if (FAILED(hr)) {
        return ThrowFailedCall(hr, info);
    }
    return ToJs(result);
}

QJSValue TJScriptEngine::Create(const QString& ProgID) {
    TComPtr<IDispatch> object = FSite.CreateObject(ProgID);
    if (!object) {
        return Throw(ErrCannotCreateObject, QStringLiteral("Automation server can't create object"),
                     RuntimeErrorSource);
    }
    return Wrap(object.get());
}

QJSValue TJScriptEngine::Enumerate(int Handle) {
    IDispatch* object = Object(Handle);
    if (!object) {
        return Throw(JScriptError(424), QStringLiteral("Object required"), RuntimeErrorSource);
    }
    Variant result;
    TExcepInfo info;
    uint32_t argErr = 0;
    const HRESULT hr = object->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {},
                                      &result, &info, &argErr);
    if (FAILED(hr)) {
        if (hr == DISP_E_MEMBERNOTFOUND) {
            return Throw(JScriptError(451), QStringLiteral("Object not a collection"),
                         RuntimeErrorSource);
        }
        return ThrowFailedCall(hr, info);
    }
    if (!result.IsArray()) {
        return Throw(JScriptError(451), QStringLiteral("Object not a collection"),
                     RuntimeErrorSource);
    }
    const std::vector<Variant>& items = result.VArray().Elements();
    QJSValue list = FJs.newArray(static_cast<uint>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), ToJs(items[i]));
    }
    return list;
}

QJSValue TJScriptEngine::ArrayData(int Handle) {
    if (Handle < 0 || static_cast<size_t>(Handle) >= FArrays.size()) {
        return Throw(JScriptError(5029), QStringLiteral("Array expected"), RuntimeErrorSource);
    }
    // Copied: converting elements may add arrays and move the table.
    const TVarArray array = FArrays[static_cast<size_t>(Handle)];
    QJSValue bounds = FJs.newArray(static_cast<uint>(array.DimCount()));
    for (int32_t d = 1; d <= array.DimCount(); ++d) {
        QJSValue bound = FJs.newArray(2);
        bound.setProperty(0, array.LowBound(d));
        bound.setProperty(1, array.HighBound(d));
        bounds.setProperty(static_cast<quint32>(d - 1), bound);
    }
    QJSValue items = FJs.newArray(static_cast<uint>(array.ElementCount()));
    for (size_t i = 0; i < array.Elements().size(); ++i) {
        items.setProperty(static_cast<quint32>(i), ToJs(array.Elements()[i]));
    }
    QJSValue data = FJs.newObject();
    data.setProperty(QStringLiteral("bounds"), bounds);
    data.setProperty(QStringLiteral("items"), items);
    return data;
}

HRESULT TJScriptEngine::InvokeScriptObject(const QJSValue& Object, const QString& Name,
                                           uint16_t Flags, std::span<Variant> Args, Variant* Result,
                                           TExcepInfo* ExcepInfo) {
    QJSValue target = Object;
    QJSValue self = QJSValue(QJSValue::UndefinedValue);
    if (!Name.isEmpty()) {
        if (Flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (Args.size() != 1) {
                return DISP_E_BADPARAMCOUNT;
            }
            QJSValue object = Object;
            object.setProperty(Name, ToJs(Args[0]));
            return S_OK;
        }
        target = Object.property(Name);
        self = Object;
        if (!target.isCallable() || !(Flags & DISPATCH_METHOD)) {
            if (!(Flags & DISPATCH_PROPERTYGET) || !Args.empty()) {
                return DISP_E_MEMBERNOTFOUND;
            }
            if (Result) {
                *Result = FromJs(target);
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
    QJSValue args = FJs.newArray(static_cast<uint>(Args.size()));
    for (size_t i = 0; i < Args.size(); ++i) {
        args.setProperty(static_cast<quint32>(i), ToJs(Args[i]));
    }
    TCallScope scope(*this);
    const QJSValue outcome = FCallFunction.call({target, self, args});
    if (outcome.isError() || !outcome.property(QStringLiteral("ok")).toBool()) {
        const TScriptErrorInfo error =
            ErrorOf(outcome.isError() ? outcome : outcome.property(QStringLiteral("error")), false);
        if (ExcepInfo) {
            *ExcepInfo = {error.Number, error.Source, error.Description};
        }
        return DISP_E_EXCEPTION;
    }
    if (Result) {
        *Result = FromJs(outcome.property(QStringLiteral("value")));
    }
    return S_OK;
}

HRESULT TJsObjectDispatch::Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args,
                                  Variant* Result, TExcepInfo* ExcepInfo, uint32_t*) {
    TJScriptEngine* engine = FTable->Engine;
    if (!engine || FIndex >= FTable->Values.size()) {
        return RPC_E_DISCONNECTED;
    }
    QString name;
    if (DispId != DISPID_VALUE) {
        if (DispId < 1 || DispId > FNames.size()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        name = FNames[DispId - 1];
    }
    // Copied: the call may add script objects and move the table.
    const QJSValue object = FTable->Values[FIndex];
    return engine->InvokeScriptObject(object, name, Flags, Args, Result, ExcepInfo);
}

TScriptErrorInfo TJScriptEngine::ErrorOf(const QJSValue& Thrown, bool Compiling) const {
    TScriptErrorInfo info;
    info.Source = Compiling ? CompileErrorSource : RuntimeErrorSource;
    info.Number = ErrThrownNotCaught;
    if (!Thrown.isObject()) {
        info.Description = Thrown.toString();
        return info;
    }
    const QJSValue number = Thrown.property(QStringLiteral("number"));
    if (number.isNumber()) {
        info.Number = number.toInt();
    }
    const QJSValue description = Thrown.property(QStringLiteral("description"));
    info.Description = description.isString() ? description.toString()
                       : Thrown.property(QStringLiteral("message")).isString()
                           ? Thrown.property(QStringLiteral("message")).toString()
                           : Thrown.toString();
    const QJSValue source = Thrown.property(QStringLiteral("source"));
    if (source.isString() && !source.toString().isEmpty()) {
        info.Source = source.toString();
    }
    // The line: the innermost frame in the scripts' own code.
    static const QRegularExpression frame(QStringLiteral("jscript-block-(\\d+):(-?\\d+)\\s*$"));
    int block = 0;
    for (const QString& line : Thrown.property(QStringLiteral("stack")).toString().split('\n')) {
        const QRegularExpressionMatch match = frame.match(line);
        if (match.hasMatch()) {
            block = match.captured(1).toInt();
            info.Line = match.captured(2).toInt();
            break;
        }
    }
    if (block == 0) {
        const QRegularExpressionMatch match =
            frame.match(Thrown.property(QStringLiteral("fileName")).toString() + QLatin1Char(':') +
                        Thrown.property(QStringLiteral("lineNumber")).toString());
        if (match.hasMatch()) {
            block = match.captured(1).toInt();
            info.Line = match.captured(2).toInt();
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

void TJScriptEngine::Raise(const QJSValue& Thrown, bool Compiling) const {
    throw EScriptError(ErrorOf(Thrown, Compiling));
}

void TJScriptEngine::AddObject(const QString& Name, const TComPtr<IDispatch>& Object,
                               bool AddMembers) {
    QJSValue wrapped = Object ? Wrap(Object.get()) : QJSValue(QJSValue::NullValue);
    FJs.globalObject().setProperty(Name, wrapped);
    if (AddMembers && Object) {
        if (const TInterfaceInfo* info = Object->GetTypeInfo()) {
            FAddMembers.call({wrapped, InterfaceOf(*info)});
        }
    }
}

void TJScriptEngine::AddCode(const QString& Code) {
    FBlocks.append(Code);
    TCallScope scope(*this);
    QStringList trace;
    // The code's own completion value is dropped, so an error value means a failure.
    const QJSValue result = FJs.evaluate(Code + QStringLiteral("\n;void 0"),
                                         BlockName(static_cast<int>(FBlocks.size())), 1, &trace);
    scope.CheckInterrupted();
    if (result.isError() || !trace.isEmpty()) {
        // A compilation error's frame has no function: ":line:column:file".
        const bool compiling = result.errorType() == QJSValue::SyntaxError &&
                               (trace.isEmpty() || trace.first().startsWith(QLatin1Char(':')));
        TScriptErrorInfo info = ErrorOf(result, compiling);
        if (compiling && !trace.isEmpty()) {
            info.Column = trace.first().section(QLatin1Char(':'), 2, 2).toInt();
        }
        throw EScriptError(info);
    }
}

Variant TJScriptEngine::Run(const QString& Name, std::span<Variant> Args) {
    const QJSValue function = FJs.globalObject().property(Name);
    if (!function.isCallable()) {
        TScriptErrorInfo info;
        info.Number = ErrNotDefined;
        info.Source = RuntimeErrorSource;
        info.Description = QStringLiteral("The script has no function '%1'").arg(Name);
        throw EScriptError(info);
    }
    QJSValue args = FJs.newArray(static_cast<uint>(Args.size()));
    for (size_t i = 0; i < Args.size(); ++i) {
        args.setProperty(static_cast<quint32>(i), ToJs(Args[i]));
    }
    TCallScope scope(*this);
    const QJSValue outcome =
        FCallFunction.call({function, QJSValue(QJSValue::UndefinedValue), args});
    scope.CheckInterrupted();
    if (outcome.isError()) {
        Raise(outcome, false);
    }
    if (!outcome.property(QStringLiteral("ok")).toBool()) {
        Raise(outcome.property(QStringLiteral("error")), false);
    }
    return FromJs(outcome.property(QStringLiteral("value")));
}

QJSValue TJsBridge::call(int Handle, int DispId, int Flags, QJSValue Args) {
    return FEngine.Invoke(Handle, DispId, static_cast<uint16_t>(Flags), Args);
}

QJSValue TJsBridge::getByName(int Handle, QString Name) {
    return FEngine.InvokeByName(Handle, Name, DISPATCH_PROPERTYGET, QJSValue(), true);
}

QJSValue TJsBridge::callByName(int Handle, QString Name, int Flags, QJSValue Args) {
    return FEngine.InvokeByName(Handle, Name, static_cast<uint16_t>(Flags), Args, false);
}

QJSValue TJsBridge::create(QString ProgID) {
    return FEngine.Create(ProgID);
}

QJSValue TJsBridge::enumerate(int Handle) {
    return FEngine.Enumerate(Handle);
}

QJSValue TJsBridge::arrayData(int Handle) {
    return FEngine.ArrayData(Handle);
}

void TJsBridge::loadExtras() {
    if (!FEngine.LoadExtras()) {
        FEngine.ThrowSetUpFailure();
    }
}

} // namespace

std::unique_ptr<IScriptEngine> CreateJScriptEngine(IScriptSite& Site) {
    return std::make_unique<TJScriptEngine>(Site);
}

void RegisterJScriptEngine() {
    RegisterScriptEngine(QStringLiteral("JScript"), &CreateJScriptEngine);
}

#include "JScriptEngine.moc"
