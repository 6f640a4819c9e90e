#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/DispatchImpl.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <span>

// The base of the automation objects the engine makes itself (instances of script classes,
// Err, RegExp and its matches, GetRef's function references): a reference count, members found
// by lower-case name, and calls whose EVBError failures are reported as DISP_E_EXCEPTION with
// the VBScript error code.

namespace VB {

// Answered by the engine's own objects, so that it can see through the dispatch interface.
inline constexpr GUID IID_VBNativeObject{
    0x6b1f3c52, 0x0d4e, 0x4a6f, {0x9c, 0x21, 0x5e, 0x7a, 0x10, 0x3b, 0x88, 0x41}};

class TNativeObject : public TDispatchImpl<> {
public:
    HRESULT GetIDsOfNames(const QString& Name, DISPID& DispId) override;
    HRESULT Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                   TExcepInfo* ExcepInfo, uint32_t* ArgErr) override;

    // The TypeName of the object.
    virtual QString ClassName() const = 0;
    // The member named Lower (lower case), DISPID_VALUE for the default one, or
    // DISPID_UNKNOWN.
    virtual DISPID FindMember(const QString& Lower) = 0;
    // Carries out a member; raises EVBError.
    virtual Variant CallMember(DISPID DispId, uint16_t Flags, std::span<Variant> Args) = 0;

    // The engine's own object behind Object, or null for another object.
    static TNativeObject* From(IDispatch* Object);

protected:
    TNativeObject() = default;
    bool HasInterface(const GUID& IID) override { return IID == IID_VBNativeObject; }
};

// Raises error 450 unless Count is between Min and Max.
void CheckArgCount(std::span<Variant> Args, size_t Min, size_t Max);
bool IsGet(uint16_t Flags);

} // namespace VB
