#include "TestObject.h"

#include <stdexcept>

namespace {

constexpr uint8_t In = PARAMFLAG_FIN;
constexpr uint8_t Out = PARAMFLAG_FOUT;
constexpr uint8_t Retval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

constexpr TParamInfo DescribeParams[] = {
    {"Value", VT_VARIANT, In}, {"Text", VT_BSTR, Out}, {"Kind", VT_I4, Retval}};
constexpr TParamInfo TwiceParams[] = {{"N", VT_I4, In}, {"Result", VT_INT, Retval}};
constexpr TParamInfo NameGet[] = {{"Value", VT_BSTR, Retval}};
constexpr TParamInfo NamePut[] = {{"Value", VT_BSTR, In}};
constexpr TParamInfo FailParams[] = {{"Message", VT_BSTR, In}};
constexpr TParamInfo CallsGet[] = {{"Value", VT_I4, Retval}};
constexpr TParamInfo VariantResult[] = {{"Value", VT_VARIANT, Retval}};

constexpr TMemberInfo Members[] = {
    {"Describe", 1, TMemberKind::Method, DescribeParams},
    {"Twice", 2, TMemberKind::Method, TwiceParams},
    {"Name", 3, TMemberKind::PropertyGet, NameGet},
    {"Name", 3, TMemberKind::PropertyPut, NamePut},
    {"Fail", 4, TMemberKind::Method, FailParams},
    {"Calls", 5, TMemberKind::PropertyGet, CallsGet},
    {"Value", DISPID_VALUE, TMemberKind::PropertyGet, VariantResult},
    {"MakeChild", 6, TMemberKind::Method, VariantResult},
};

constexpr TTypeLibEntry Entries[] = {{&ITestObjectInfo, nullptr}, {nullptr, &TestObjectClassInfo}};

std::mutex CallLock;
std::vector<std::thread::id> Threads; // guarded by CallLock

} // namespace

constinit const TTypeLibInfo TestLibInfo{"QVTestLib", "", {0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}},
                                         1,           0,  Entries};
constinit const TInterfaceInfo ITestObjectInfo{
    "ITestObject", {0x11, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}}, 1, 0, TYPEFLAG_FDUAL, Members};
constinit const TCoClassInfo TestObjectClassInfo{"TestObject",
                                                 {0x21, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}},
                                                 1,
                                                 0,
                                                 TYPEFLAG_FCANCREATE,
                                                 "",
                                                 &ITestObjectInfo,
                                                 &TestLibInfo};

const TDispatchTable& ITestObject::DispatchTable() {
    static const TDispatchTable table =
        TDispatchTable::Make<&ITestObject::Describe, &ITestObject::Twice, &ITestObject::Get_Name,
                             &ITestObject::Set_Name, &ITestObject::Fail, &ITestObject::Get_Calls,
                             &ITestObject::Get_Value, &ITestObject::MakeChild>(ITestObjectInfo);
    return table;
}

std::atomic<int> TTestObject::Alive{0};

TTestObject::TTestObject()
    : TAutoObject(TestObjectClassInfo) {
    ++Alive;
}

TTestObject::~TTestObject() {
    --Alive;
}

void TTestObject::Record() {
    ++FCalls;
    std::lock_guard lock(CallLock);
    Threads.push_back(std::this_thread::get_id());
}

std::vector<std::thread::id> TTestObject::CallThreads() {
    std::lock_guard lock(CallLock);
    return Threads;
}

void TTestObject::ClearCallThreads() {
    std::lock_guard lock(CallLock);
    Threads.clear();
}

int32_t TTestObject::Describe(const Variant& Value, QString& Text) {
    Record();
    Text = Value.ToString();
    return Value.VType();
}

int32_t TTestObject::Twice(int32_t N) {
    Record();
    return 2 * N;
}

QString TTestObject::Get_Name() {
    Record();
    return FName;
}

void TTestObject::Set_Name(const QString& Value) {
    Record();
    FName = Value;
}

void TTestObject::Fail(const QString& Message) {
    Record();
    throw std::runtime_error(Message.toStdString());
}

int32_t TTestObject::Get_Calls() {
    return FCalls;
}

Variant TTestObject::Get_Value() {
    return FName;
}

Variant TTestObject::MakeChild() {
    Record();
    return Variant(new TTestObject);
}
