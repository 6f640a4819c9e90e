#include "RecordingPop.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "platform/automation/LateBinding.h"
#include "pop/QVScreenPopLib_TLB.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int argc = 1;
char arg0[] = "test_pop_typelib";
char* argv[] = {arg0, nullptr};

// A client of the program's classes: the three class factories registered from the GUI
// apartment, as at the program's start, and the session store as the main window holds it. No
// console window exists, so the pop object refuses to pop.
class ScriptClassesByProgID : public ::testing::Test {
protected:
    ScriptClassesByProgID() {
        CreateScriptParamsFactory();
        CreateSessionParamsFactory();
        CreateQVScreenPopFactory();
        ComServer().RegisterClassObjects(Gui.Apartment());
        SetSessionVariables(&Store);
    }
    ~ScriptClassesByProgID() override {
        SetSessionVariables(nullptr);
        ComServer().Finalize();
    }

    QCoreApplication App{argc, argv};
    TGuiApartment Gui;
    TSessionVariables Store;
};

// One late-bound call: the member's name and kind, the arguments, the result, and the
// arguments afterwards ([out] ones written back).
struct TLateCall {
    const char* Member;
    uint16_t Flags;
    std::vector<Variant> Args;
    Variant Result;
    std::vector<Variant> ArgsAfter;
};

struct TClassCalls {
    const char* ProgID;
    const char* ClassID;
    std::vector<TLateCall> Calls;
};

constexpr uint16_t Method = DISPATCH_METHOD;
constexpr uint16_t Get = DISPATCH_PROPERTYGET;
const Variant Empty;
const Variant EmptyText{QString()};

TEST_F(ScriptClassesByProgID, EveryMemberAnswersALateBoundCallByName) {
    const TClassCalls classes[] = {
        {"QVScreenPopLib.ScriptParams",
         "{79A24BB4-C5CF-4B8A-8ED8-C8302E953F39}",
         {
             {"SetParamValue", Method, {"contactId", "4711"}, Empty, {"contactId", "4711"}},
             {"SetParamValue", Method, {"count", int32_t(3)}, Empty, {"count", int32_t(3)}},
             {"PARAMBYNAME", Method, {"CONTACTID"}, "4711", {"CONTACTID"}},
             {"ParamByName", Method, {"missing"}, EmptyText, {"missing"}},
             {"ParamByIndex", Method, {int32_t(1)}, int32_t(3), {int32_t(1)}},
             {"ParamByIndex", Method, {int32_t(2)}, EmptyText, {int32_t(2)}},
             {"Count", Get, {}, int32_t(2), {}},
             {"ClearParams", Method, {}, Empty, {}},
             {"count", Get, {}, int32_t(0), {}},
         }},
        {"QVScreenPopLib.SessionParams",
         "{A5163DDE-3A6F-40F1-AC49-A15A600E8C32}",
         {
             {"SetParamByName", Method, {"agent", "Åsa"}, Empty, {"agent", "Åsa"}},
             {"GETPARAMBYNAME", Method, {"AGENT"}, "Åsa", {"AGENT"}},
             {"GetParamByName", Method, {"missing"}, EmptyText, {"missing"}},
             {"Count", Get, {}, int32_t(1), {}},
         }},
        {"QVScreenPopLib.TQVScreenPop",
         "{CECA21FC-3263-4717-A3C4-0D8F836E7C0F}",
         {
             {"InitNewPop",
              Method,
              {"stale"},
              Variant::Int(18004),
              {"InitNewPop failed: Support system not initialized"}},
             {"AddKeyValue",
              Method,
              {"contactId", "42", Empty},
              Variant::Int(18004),
              {"contactId", "42",
               "AddKeyValue (contactId=42) failed: Support system not initialized"}},
             {"Pop",
              Method,
              {"offered", Empty},
              Variant::Int(18004),
              {"offered", "Pop (offered) failed: Support system not initialized"}},
             {"InitializePop",
              Method,
              {"/no/such/rule.vbs", Empty},
              Variant::Int(18001),
              {"/no/such/rule.vbs",
               "InitializePop failed: script file does not exist. File = /no/such/rule.vbs"}},
         }},
    };
    for (const TClassCalls& c : classes) {
        SCOPED_TRACE(c.ProgID);
        EXPECT_EQ(GUIDToString(ComServer().ProgIDToClassID(c.ProgID)), c.ClassID);
        TComPtr<IDispatch> object = CreateOleObject(c.ProgID);
        ASSERT_TRUE(object);
        for (const TLateCall& call : c.Calls) {
            SCOPED_TRACE(call.Member);
            std::vector<Variant> args = call.Args;
            EXPECT_EQ(DispatchInvoke(object.get(), call.Member, call.Flags, args), call.Result);
            EXPECT_EQ(args, call.ArgsAfter);
        }
    }
    EXPECT_EQ(Store.GetParamByName("agent"), Variant("Åsa")) << "SessionParams is the store";
}

TEST_F(ScriptClassesByProgID, WrongArgumentCountsAndUnknownNamesAreRefusedBeforeAnyCall) {
    struct TCase {
        const char* ProgID;
        const char* Member;
        uint16_t Flags;
        size_t ArgCount;
        HRESULT Error;
    };
    const TCase cases[] = {
        {"QVScreenPopLib.ScriptParams", "SetParamValue", Method, 1, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.ScriptParams", "SetParamValue", Method, 3, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.ScriptParams", "ClearParams", Method, 1, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.ScriptParams", "Count", Get, 1, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.ScriptParams", "ParamByNames", Method, 1, DISP_E_UNKNOWNNAME},
        {"QVScreenPopLib.SessionParams", "SetParamByName", Method, 1, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.SessionParams", "GetParamByName", Method, 0, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.SessionParams", "ClearParams", Method, 0, DISP_E_UNKNOWNNAME},
        {"QVScreenPopLib.TQVScreenPop", "InitNewPop", Method, 0, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.TQVScreenPop", "InitializePop", Method, 1, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.TQVScreenPop", "AddKeyValue", Method, 4, DISP_E_BADPARAMCOUNT},
        {"QVScreenPopLib.TQVScreenPop", "Explode", Method, 0, DISP_E_UNKNOWNNAME},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.ProgID) + "." + c.Member + " with " +
                     std::to_string(c.ArgCount));
        TComPtr<IDispatch> object = CreateOleObject(c.ProgID);
        std::vector<Variant> args(c.ArgCount, Variant("x"));
        try {
            DispatchInvoke(object.get(), c.Member, c.Flags, args);
            ADD_FAILURE() << "no error";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Error);
        }
    }
    EXPECT_EQ(Store.Get_Count(), 0) << "no call reached the session store";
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
