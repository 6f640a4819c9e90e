#include "pop/QVScreenPopLib_TLB.h"

namespace {

constexpr uint8_t In = PARAMFLAG_FIN;
constexpr uint8_t Out = PARAMFLAG_FOUT;
constexpr uint8_t Retval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
constexpr uint16_t DualInterface =
    TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

constexpr TParamInfo NameAndValue[] = {{"Name", VT_BSTR, In}, {"Value", VT_VARIANT, In}};
constexpr TParamInfo NameToValue[] = {{"Name", VT_BSTR, In}, {"Value", VT_VARIANT, Retval}};
constexpr TParamInfo IndexToValue[] = {{"Index", VT_I4, In}, {"Value", VT_VARIANT, Retval}};
constexpr TParamInfo CountValue[] = {{"Value", VT_I4, Retval}};

constexpr TMemberInfo IScriptParamsMembers[] = {
    {"SetParamValue", 201, TMemberKind::Method, NameAndValue},
    {"ParamByName", 202, TMemberKind::Method, NameToValue},
    {"ClearParams", 203, TMemberKind::Method, {}},
    {"Count", 204, TMemberKind::PropertyGet, CountValue},
    {"ParamByIndex", 205, TMemberKind::Method, IndexToValue},
};

constexpr TMemberInfo ISessionParamsMembers[] = {
    {"SetParamByName", 201, TMemberKind::Method, NameAndValue},
    {"GetParamByName", 202, TMemberKind::Method, NameToValue},
    {"Count", 204, TMemberKind::PropertyGet, CountValue},
};

constexpr TParamInfo InitNewPopParams[] = {{"ErrMsg", VT_BSTR, Out}, {"Res", VT_INT, Retval}};
constexpr TParamInfo InitializePopParams[] = {
    {"ConfigFile", VT_BSTR, In}, {"ErrMsg", VT_BSTR, Out}, {"Res", VT_INT, Retval}};
constexpr TParamInfo AddKeyValueParams[] = {{"Key", VT_BSTR, In},
                                            {"Value", VT_BSTR, In},
                                            {"ErrMsg", VT_BSTR, Out},
                                            {"Res", VT_INT, Retval}};
constexpr TParamInfo PopParams[] = {
    {"Reason", VT_BSTR, In}, {"ErrMsg", VT_BSTR, Out}, {"Res", VT_INT, Retval}};

constexpr TMemberInfo IQVScreenPopMembers[] = {
    {"InitNewPop", 202, TMemberKind::Method, InitNewPopParams},
    {"InitializePop", 201, TMemberKind::Method, InitializePopParams},
    {"AddKeyValue", 203, TMemberKind::Method, AddKeyValueParams},
    {"Pop", 204, TMemberKind::Method, PopParams},
};

constexpr TTypeLibEntry LibraryEntries[] = {
    {&IScriptParamsInfo, nullptr},  {nullptr, &ScriptParamsClassInfo},
    {&ISessionParamsInfo, nullptr}, {nullptr, &SessionParamsClassInfo},
    {&IQVScreenPopInfo, nullptr},   {nullptr, &TQVScreenPopClassInfo},
};

} // namespace

constinit const TTypeLibInfo QVScreenPopLibInfo{
    "QVScreenPopLib", "QVScreenPop Library", LIBID_QVScreenPopLib, 1, 0, LibraryEntries};

constinit const TInterfaceInfo IScriptParamsInfo{"IScriptParams", IID_IScriptParams,   1, 0,
                                                 DualInterface,   IScriptParamsMembers};
constinit const TInterfaceInfo ISessionParamsInfo{"ISessionParams", IID_ISessionParams,   1, 0,
                                                  DualInterface,    ISessionParamsMembers};
constinit const TInterfaceInfo IQVScreenPopInfo{"IQVScreenPop", IID_IQVScreenPop,   1, 0,
                                                DualInterface,  IQVScreenPopMembers};

constinit const TCoClassInfo ScriptParamsClassInfo{
    "ScriptParams",     CLASS_ScriptParams, 1, 0, TYPEFLAG_FCANCREATE, "",
    &IScriptParamsInfo, &QVScreenPopLibInfo};
constinit const TCoClassInfo SessionParamsClassInfo{
    "SessionParams",     CLASS_SessionParams, 1, 0, TYPEFLAG_FCANCREATE, "",
    &ISessionParamsInfo, &QVScreenPopLibInfo};
constinit const TCoClassInfo TQVScreenPopClassInfo{
    "TQVScreenPop",    CLASS_TQVScreenPop, 1, 0, TYPEFLAG_FCANCREATE, "",
    &IQVScreenPopInfo, &QVScreenPopLibInfo};

const TDispatchTable& IScriptParams::DispatchTable() {
    static const TDispatchTable table =
        TDispatchTable::Make<&IScriptParams::SetParamValue, &IScriptParams::ParamByName,
                             &IScriptParams::ClearParams, &IScriptParams::Get_Count,
                             &IScriptParams::ParamByIndex>(IScriptParamsInfo);
    return table;
}

const TDispatchTable& ISessionParams::DispatchTable() {
    static const TDispatchTable table =
        TDispatchTable::Make<&ISessionParams::SetParamByName, &ISessionParams::GetParamByName,
                             &ISessionParams::Get_Count>(ISessionParamsInfo);
    return table;
}

const TDispatchTable& IQVScreenPop::DispatchTable() {
    static const TDispatchTable table =
        TDispatchTable::Make<&IQVScreenPop::InitNewPop, &IQVScreenPop::InitializePop,
                             &IQVScreenPop::AddKeyValue, &IQVScreenPop::Pop>(IQVScreenPopInfo);
    return table;
}
