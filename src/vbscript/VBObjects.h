#pragma once

#include "vbscript/VBInterpreter.h"
#include "vbscript/VBNativeObject.h"

#include <memory>

// The engine's own automation objects that belong to the interpreter: instances of script
// classes, the Err object and the function references GetRef makes.

namespace VB {

class TClassObject : public TNativeObject {
public:
    explicit TClassObject(std::shared_ptr<TClassInfo> Info);

    QString ClassName() const override;
    DISPID FindMember(const QString& Lower) override;
    Variant CallMember(DISPID DispId, uint16_t Flags, std::span<Variant> Args) override;

    const std::shared_ptr<TClassInfo> Info;
    std::vector<TVarCell> Fields;

protected:
    void FinalRelease() override;

private:
    // Runs Class_Terminate, then destroys the object unless Class_Terminate kept it.
    void Destroy();

    bool FTerminated = false;
};

class TErrObject : public TNativeObject {
public:
    QString ClassName() const override { return QStringLiteral("Object"); }
    DISPID FindMember(const QString& Lower) override;
    Variant CallMember(DISPID DispId, uint16_t Flags, std::span<Variant> Args) override;

    void Set(const EVBError& Error);
    void Clear();

    int32_t Number = 0;
    QString Description;
    QString Source;
    QString HelpFile;
    int32_t HelpContext = 0;
};

// A reference to a script procedure; calling its default member calls the procedure.
class TProcRef : public TNativeObject {
public:
    TProcRef(std::shared_ptr<TEngineLink> Link, PModule Module, TProc* Proc);

    QString ClassName() const override { return QStringLiteral("Object"); }
    DISPID FindMember(const QString& Lower) override;
    Variant CallMember(DISPID DispId, uint16_t Flags, std::span<Variant> Args) override;

private:
    std::shared_ptr<TEngineLink> FLink;
    PModule FModule; // keeps the procedure's tree alive
    TProc* FProc;
};

} // namespace VB
