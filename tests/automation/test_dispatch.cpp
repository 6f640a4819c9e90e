#include "TestObject.h"
#include "platform/automation/LateBinding.h"

#include <gtest/gtest.h>

namespace {

TEST(Dispatch, NamesAreFoundWithoutRegardToCase) {
    TComPtr<IDispatch> object(new TTestObject);
    DISPID id = -99;
    EXPECT_EQ(object->GetIDsOfNames("twice", id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(object->GetIDsOfNames("NAME", id), S_OK);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(object->GetIDsOfNames("Thrice", id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Dispatch, CarriesOutInOutAndRetvalParameters) {
    TComPtr<IDispatch> object(new TTestObject);

    Variant args[] = {Variant(int16_t(5)), Variant("ignored: [out] starts empty")};
    Variant result = OleCall(object.get(), "Describe", args);
    EXPECT_EQ(result, Variant(int32_t(VT_I2))) << "the [in] VARIANT arrives with its subtype";
    EXPECT_EQ(args[0], Variant(int16_t(5))) << "an [in] argument is left alone";
    EXPECT_EQ(args[1], Variant("5")) << "the [out] text comes back in its argument";

    // The result takes the type of the [out, retval] parameter: int here, long above.
    Variant number[] = {Variant("21")};
    EXPECT_EQ(OleCall(object.get(), "Twice", number), Variant::Int(42));
}

TEST(Dispatch, PropertiesAreReadAndWrittenByTheirKind) {
    TComPtr<IDispatch> object(new TTestObject);
    OlePut(object.get(), "Name", Variant("first"));
    EXPECT_EQ(OleGet(object.get(), "name"), Variant("first"));
    EXPECT_EQ(OleCall(object.get(), "Name"), Variant("first")) << "method|get reads a property";

    // A read-only property cannot be set, and a property is not a method.
    try {
        OlePut(object.get(), "Calls", Variant(int32_t(0)));
        ADD_FAILURE() << "Calls was set";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_MEMBERNOTFOUND);
    }
    Variant result;
    EXPECT_EQ(object->Invoke(5, DISPATCH_METHOD, {}, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(object->Invoke(5, DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result, Variant(int32_t(3)));
}

TEST(Dispatch, RefusesWrongArgumentsBeforeTheCall) {
    TTestObject* raw = new TTestObject;
    TComPtr<IDispatch> object(raw);
    Variant result;
    uint32_t argErr = 99;

    EXPECT_EQ(object->Invoke(2, DISPATCH_METHOD, {}, &result, nullptr, &argErr),
              DISP_E_BADPARAMCOUNT);
    Variant bad[] = {Variant("not a number")};
    EXPECT_EQ(object->Invoke(2, DISPATCH_METHOD, bad, &result, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    Variant null[] = {Variant::Null()};
    EXPECT_EQ(object->Invoke(4, DISPATCH_METHOD, null, &result, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(object->Invoke(77, DISPATCH_METHOD, {}, &result, nullptr, &argErr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(raw->Get_Calls(), 0) << "no member ran";
}

TEST(Dispatch, AFailedMemberReachesTheCallerWithMessageAndSource) {
    TComPtr<IDispatch> object(new TTestObject);
    Variant args[] = {Variant("disk on fire")};
    Variant result;
    TExcepInfo info;
    EXPECT_EQ(object->Invoke(4, DISPATCH_METHOD, args, &result, &info, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(info.Description, "disk on fire");
    EXPECT_EQ(info.Source, "QVTestLib.TestObject");
    EXPECT_TRUE(FAILED(info.SCode));

    try {
        OleCall(object.get(), "Fail", args);
        ADD_FAILURE() << "no error";
    } catch (const EOleException& e) {
        EXPECT_STREQ(e.what(), "disk on fire");
        EXPECT_EQ(e.Source(), "QVTestLib.TestObject");
    }
    try {
        OleCall(object.get(), "Explode");
        ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
        EXPECT_NE(std::string(e.what()).find("Explode"), std::string::npos);
    }
}

TEST(Dispatch, TheObjectDiesWithItsLastReference) {
    const int before = TTestObject::Alive;
    TComPtr<IDispatch> first(new TTestObject);
    TComPtr<IDispatch> second = first;
    void* asInterface = nullptr;
    EXPECT_EQ(first->QueryInterface(ITestObjectInfo.IID, &asInterface), S_OK);
    EXPECT_EQ(asInterface, static_cast<void*>(first.get()));
    static_cast<IDispatch*>(asInterface)->Release();
    EXPECT_EQ(first->QueryInterface(GUID{9, 9, 9, {}}, &asInterface), E_NOINTERFACE);
    EXPECT_EQ(asInterface, nullptr);

    first.reset();
    EXPECT_EQ(TTestObject::Alive, before + 1);
    second.reset();
    EXPECT_EQ(TTestObject::Alive, before);
}

// An interface whose C++ functions do not match its type information.
class IMismatched : public IDispatch {
public:
    virtual void Take(int32_t Value) = 0;

protected:
    ~IMismatched() = default;
};

TEST(TDispatchTable, RefusesFunctionsThatDoNotMatchTheTypeInformation) {
    static constexpr TParamInfo text[] = {{"Value", VT_BSTR, PARAMFLAG_FIN}};
    static constexpr TMemberInfo takesText[] = {{"Take", 1, TMemberKind::Method, text}};
    static constexpr TMemberInfo twoMembers[] = {{"Take", 1, TMemberKind::Method, text},
                                                 {"Other", 2, TMemberKind::Method, {}}};
    static constexpr TParamInfo outLong[] = {{"Value", VT_I4, PARAMFLAG_FOUT}};
    static constexpr TMemberInfo takesOut[] = {{"Take", 1, TMemberKind::Method, outLong}};
    const TInterfaceInfo wrongType{"IMismatched", {}, 1, 0, 0, takesText};
    const TInterfaceInfo wrongCount{"IMismatched", {}, 1, 0, 0, twoMembers};
    const TInterfaceInfo wrongDirection{"IMismatched", {}, 1, 0, 0, takesOut};
    EXPECT_THROW(TDispatchTable::Make<&IMismatched::Take>(wrongType), std::logic_error);
    EXPECT_THROW(TDispatchTable::Make<&IMismatched::Take>(wrongCount), std::logic_error);
    EXPECT_THROW(TDispatchTable::Make<&IMismatched::Take>(wrongDirection), std::logic_error);
}

} // namespace
