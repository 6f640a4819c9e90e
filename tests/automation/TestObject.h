#pragma once

// A small dual class of the tests' own type library, for exercising the automation runtime
// without the program's classes: members of every parameter kind, a property with both sides,
// a read-only property, a default member, one that fails on demand, and a record of the thread
// each call ran on.

#include "platform/automation/AutoObject.h"
#include "platform/automation/ComServer.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

extern const TTypeLibInfo TestLibInfo;
extern const TInterfaceInfo ITestObjectInfo;
extern const TCoClassInfo TestObjectClassInfo; // ProgID "QVTestLib.TestObject"

class ITestObject : public IDispatch {
public:
    static const TDispatchTable& DispatchTable();

    // 1: the subtype of Value (VT_I4 result); its text through [out] Text.
    virtual int32_t Describe(const Variant& Value, QString& Text) = 0;
    // 2: N doubled, as a VT_INT result.
    virtual int32_t Twice(int32_t N) = 0;
    // 3: property Name, read and write.
    virtual QString Get_Name() = 0;
    virtual void Set_Name(const QString& Value) = 0;
    // 4: raises an error with Message.
    virtual void Fail(const QString& Message) = 0;
    // 5: read-only property Calls, the number of calls so far.
    virtual int32_t Get_Calls() = 0;
    // 0: the default member, the object's value (its Name).
    virtual Variant Get_Value() = 0;
    // 6: a new object of the same class, as a result.
    virtual Variant MakeChild() = 0;

protected:
    ~ITestObject() = default;
};

class TTestObject : public TAutoObject<ITestObject> {
public:
    TTestObject();
    ~TTestObject() override;

    int32_t Describe(const Variant& Value, QString& Text) override;
    int32_t Twice(int32_t N) override;
    QString Get_Name() override;
    void Set_Name(const QString& Value) override;
    void Fail(const QString& Message) override;
    int32_t Get_Calls() override;
    Variant Get_Value() override;
    Variant MakeChild() override;

    // Objects alive, and the threads every call of any object ran on.
    static std::atomic<int> Alive;
    static std::vector<std::thread::id> CallThreads();
    static void ClearCallThreads();

private:
    void Record();

    QString FName;
    int32_t FCalls = 0;
};
