#include "RecordingPop.h"
#include "platform/automation/LateBinding.h"
#include "pop/QVScreenPopLib_TLB.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"

#include <gtest/gtest.h>
#include <set>

namespace {

const char* TypeName(VARTYPE Type) {
    switch (Type) {
    case VT_BSTR:
        return "BSTR";
    case VT_VARIANT:
        return "VARIANT";
    case VT_I4:
        return "long";
    case VT_INT:
        return "int";
    default:
        return "?";
    }
}

// One member as "DISPID Name kind(params)", each parameter as "[dir] type Name".
std::string Describe(const TMemberInfo& Member) {
    static const char* const kinds[] = {"method", "get", "put"};
    std::string text = std::to_string(Member.DispId) + " " + Member.Name + " " +
                       kinds[static_cast<int>(Member.Kind)] + "(";
    for (const TParamInfo& param : Member.Params) {
        if (&param != Member.Params.data()) {
            text += ", ";
        }
        text += param.IsRetval() ? "[out, retval] " : param.IsOut() ? "[out] " : "[in] ";
        text += std::string(TypeName(param.Type)) + " " + param.Name;
    }
    return text + ")";
}

std::vector<std::string> DescribeAll(const TInterfaceInfo& Interface) {
    std::vector<std::string> members;
    for (const TMemberInfo& member : Interface.Members) {
        members.push_back(Describe(member));
    }
    return members;
}

TEST(QVScreenPopLib, HasItsSixEntriesInOrder) {
    EXPECT_STREQ(QVScreenPopLibInfo.Name, "QVScreenPopLib");
    EXPECT_STREQ(QVScreenPopLibInfo.HelpString, "QVScreenPop Library");
    EXPECT_EQ(QVScreenPopLibInfo.MajorVersion, 1);
    EXPECT_EQ(QVScreenPopLibInfo.MinorVersion, 0);
    std::vector<std::string> names;
    for (const TTypeLibEntry& entry : QVScreenPopLibInfo.Entries) {
        names.push_back(entry.Interface ? entry.Interface->Name : entry.CoClass->Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"IScriptParams", "ScriptParams", "ISessionParams",
                                               "SessionParams", "IQVScreenPop", "TQVScreenPop"}));

    for (const TInterfaceInfo* interface :
         {&IScriptParamsInfo, &ISessionParamsInfo, &IQVScreenPopInfo}) {
        EXPECT_EQ(interface->Flags,
                  TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
        EXPECT_EQ(interface->MajorVersion, 1);
    }
    EXPECT_EQ(ScriptParamsClassInfo.DefaultInterface, &IScriptParamsInfo);
    EXPECT_EQ(SessionParamsClassInfo.DefaultInterface, &ISessionParamsInfo);
    EXPECT_EQ(TQVScreenPopClassInfo.DefaultInterface, &IQVScreenPopInfo);
    EXPECT_EQ(ScriptParamsClassInfo.ProgID(), "QVScreenPopLib.ScriptParams");
    EXPECT_EQ(SessionParamsClassInfo.ProgID(), "QVScreenPopLib.SessionParams");
    EXPECT_EQ(TQVScreenPopClassInfo.ProgID(), "QVScreenPopLib.TQVScreenPop");
    EXPECT_STREQ(TQVScreenPopClassInfo.Description, "");

    std::set<QString> guids;
    for (const GUID& guid :
         {LIBID_QVScreenPopLib, IID_IScriptParams, CLASS_ScriptParams, IID_ISessionParams,
          CLASS_SessionParams, IID_IQVScreenPop, CLASS_TQVScreenPop}) {
        guids.insert(GUIDToString(guid));
    }
    EXPECT_EQ(guids.size(), 7u);
    EXPECT_EQ(GUIDToString(CLASS_TQVScreenPop), "{CECA21FC-3263-4717-A3C4-0D8F836E7C0F}");
}

TEST(QVScreenPopLib, InterfacesHaveTheirMembersInVirtualTableOrder) {
    EXPECT_EQ(DescribeAll(IScriptParamsInfo),
              (std::vector<std::string>{
                  "201 SetParamValue method([in] BSTR Name, [in] VARIANT Value)",
                  "202 ParamByName method([in] BSTR Name, [out, retval] VARIANT Value)",
                  "203 ClearParams method()",
                  "204 Count get([out, retval] long Value)",
                  "205 ParamByIndex method([in] long Index, [out, retval] VARIANT Value)",
              }));
    EXPECT_EQ(DescribeAll(ISessionParamsInfo),
              (std::vector<std::string>{
                  "201 SetParamByName method([in] BSTR Name, [in] VARIANT Value)",
                  "202 GetParamByName method([in] BSTR Name, [out, retval] VARIANT Value)",
                  "204 Count get([out, retval] long Value)",
              }));
    EXPECT_EQ(
        DescribeAll(IQVScreenPopInfo),
        (std::vector<std::string>{
            "202 InitNewPop method([out] BSTR ErrMsg, [out, retval] int Res)",
            "201 InitializePop method([in] BSTR ConfigFile, [out] BSTR ErrMsg, [out, retval] int "
            "Res)",
            "203 AddKeyValue method([in] BSTR Key, [in] BSTR Value, [out] BSTR ErrMsg, [out, "
            "retval] int Res)",
            "204 Pop method([in] BSTR Reason, [out] BSTR ErrMsg, [out, retval] int Res)",
        }));
}

TEST(QVScreenPopLib, LateBoundCallsReachTheMemberNamed) {
    TRecordingPop::ClearCalls();
    TComPtr<IDispatch> pop(new TRecordingPop);
    DISPID id = 0;
    ASSERT_EQ(pop->GetIDsOfNames("initnewpop", id), S_OK);
    EXPECT_EQ(id, 202) << "though first in the virtual table";

    Variant initialize[] = {Variant("/rules/rule.vbs"), Variant()};
    EXPECT_EQ(OleCall(pop.get(), "InitializePop", initialize), Variant::Int(0));
    EXPECT_EQ(initialize[1], Variant("Initalization successful"));
    Variant errMsg[] = {Variant()};
    EXPECT_EQ(OleCall(pop.get(), "InitNewPop", errMsg), Variant::Int(0));
    EXPECT_EQ(errMsg[0], Variant("OK"));
    Variant pair[] = {Variant("contactId"), Variant("42"), Variant()};
    OleCall(pop.get(), "AddKeyValue", pair);
    EXPECT_EQ(pair[2], Variant("Key/Value set: contactId=42"));
    std::vector<std::string> members;
    for (const auto& call : TRecordingPop::Calls()) {
        members.push_back(call.Member);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"InitializePop", "InitNewPop", "AddKeyValue"}));
}

TEST(QVScreenPopLib, CountIsAReadOnlyPropertyOnBothDataObjects) {
    TSessionVariables store;
    SetSessionVariables(&store);
    store.SetParamByName("a", Variant("1"));
    TComPtr<IDispatch> params(new TScriptParams);
    TComPtr<IDispatch> session(new TSessionParams);
    for (IDispatch* object : {params.get(), session.get()}) {
        SCOPED_TRACE(object->GetTypeInfo()->Name);
        DISPID id = 0;
        ASSERT_EQ(object->GetIDsOfNames("Count", id), S_OK);
        EXPECT_EQ(id, 204);
        const Variant count = OleGet(object, "count");
        EXPECT_EQ(count.VType(), VT_I4);
        Variant value[] = {Variant(int32_t(5))};
        EXPECT_EQ(object->Invoke(204, DISPATCH_PROPERTYPUT, value, nullptr, nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(OleGet(object, "Count"), count) << "unchanged";
    }
    EXPECT_EQ(OleGet(session.get(), "Count"), Variant(int32_t(1)));

    // ISessionParams has no member 203; IScriptParams's 203 is ClearParams.
    EXPECT_FALSE(ISessionParamsInfo.HasDispId(203));
    EXPECT_EQ(session->Invoke(203, DISPATCH_METHOD, {}, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(params->Invoke(203, DISPATCH_METHOD, {}, nullptr, nullptr, nullptr), S_OK);
    SetSessionVariables(nullptr);
}

} // namespace
