#pragma once

#include "platform/Unknown.h"
#include "platform/automation/AutoErrors.h"

#include <QString>
#include <cstdint>
#include <span>

// The late-bound face of an automation object: members found by name, then carried out by their
// dispatch identifier with arguments and a result held in variants.

class Variant;
struct TInterfaceInfo;

using DISPID = int32_t;
constexpr DISPID DISPID_UNKNOWN = -1;
// The default member of an object, read when the object is used as a plain value.
constexpr DISPID DISPID_VALUE = 0;
// The enumeration of a collection, for For Each in either script language: a member invoked as a
// method or property get that returns a one-dimensional array of the collection's items, a
// snapshot taken at the call.
constexpr DISPID DISPID_NEWENUM = -4;

// How a member is invoked; a caller may combine method and property get when its syntax does
// not tell them apart.
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;

inline constexpr GUID IID_IDispatch{
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IDispatch : public IUnknown {
public:
    // The static type information of the object's dispatch interface, or null for an object
    // that has none. The information lives as long as the program.
    virtual const TInterfaceInfo* GetTypeInfo() = 0;
    // Stores the dispatch identifier of the member Name, letter case ignored, and returns S_OK;
    // or returns DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(const QString& Name, DISPID& DispId) = 0;
    // Carries out member DispId as Flags asks. Args holds the arguments in order, first argument
    // first; a property put takes the new value as its last argument. [out] arguments are written
    // back into their elements. Result, when not null, receives the member's result.
    // Returns S_OK, or an error: DISP_E_MEMBERNOTFOUND (no such member of that kind),
    // DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH with *ArgErr the index of the argument that does
    // not convert, or DISP_E_EXCEPTION when the member failed, with *ExcepInfo describing it.
    virtual HRESULT Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                           TExcepInfo* ExcepInfo, uint32_t* ArgErr) = 0;

protected:
    ~IDispatch() = default;
};
