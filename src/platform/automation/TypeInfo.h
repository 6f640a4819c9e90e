#pragma once

#include "platform/Unknown.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <cstdint>
#include <span>

// Static type information: a type library's interfaces with their members, dispatch
// identifiers, parameter types and directions, and its creatable classes. The tables are
// constant data that live as long as the program; names are ASCII.

// Parameter directions.
constexpr uint8_t PARAMFLAG_FIN = 1;
constexpr uint8_t PARAMFLAG_FOUT = 2;
constexpr uint8_t PARAMFLAG_FRETVAL = 8;

// Interface and class flags.
constexpr uint16_t TYPEFLAG_FCANCREATE = 0x2;
constexpr uint16_t TYPEFLAG_FDUAL = 0x40;
constexpr uint16_t TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr uint16_t TYPEFLAG_FDISPATCHABLE = 0x1000;

// One parameter. Type is the value's type (VT_BSTR, VT_VARIANT, VT_I4, VT_INT, ...); an [out]
// parameter is a pointer to such a value.
struct TParamInfo {
    const char* Name;
    VARTYPE Type;
    uint8_t Flags;

    bool IsOut() const { return (Flags & PARAMFLAG_FOUT) != 0; }
    bool IsRetval() const { return (Flags & PARAMFLAG_FRETVAL) != 0; }
};

// How a member is reached: a method, or one side of a property.
enum class TMemberKind : uint8_t { Method, PropertyGet, PropertyPut };

// One member of an interface. An [out, retval] parameter, if any, is the last and is the
// member's result rather than an argument.
struct TMemberInfo {
    const char* Name;
    DISPID DispId;
    TMemberKind Kind;
    std::span<const TParamInfo> Params;

    // The arguments a caller passes: the parameters without the [out, retval] one.
    size_t ArgCount() const;
    // The type of the [out, retval] parameter, or VT_EMPTY when the member has none.
    VARTYPE ResultType() const;
    // Whether a call with these DISPATCH_* flags reaches this member.
    bool Accepts(uint16_t Flags) const;
};

// A dual interface: its members in the order of its virtual table.
struct TInterfaceInfo {
    const char* Name;
    GUID IID;
    uint16_t MajorVersion;
    uint16_t MinorVersion;
    uint16_t Flags;
    std::span<const TMemberInfo> Members;

    // The dispatch identifier of the member called Name, letter case ignored, or
    // DISPID_UNKNOWN.
    DISPID IdOfName(const QString& Name) const;
    // The member with DispId that a call with these DISPATCH_* flags reaches, or null.
    const TMemberInfo* FindMember(DISPID DispId, uint16_t Flags) const;
    // Whether any member has DispId.
    bool HasDispId(DISPID DispId) const;
};

struct TTypeLibInfo;

// A creatable class with its default interface.
struct TCoClassInfo {
    const char* Name;
    GUID CLSID;
    uint16_t MajorVersion;
    uint16_t MinorVersion;
    uint16_t Flags;
    const char* Description;
    const TInterfaceInfo* DefaultInterface;
    const TTypeLibInfo* Library;

    // The library name, ".", the class name.
    QString ProgID() const;
};

// One entry of a type library: either an interface or a class.
struct TTypeLibEntry {
    const TInterfaceInfo* Interface;
    const TCoClassInfo* CoClass;
};

struct TTypeLibInfo {
    const char* Name;
    const char* HelpString;
    GUID LIBID;
    uint16_t MajorVersion;
    uint16_t MinorVersion;
    std::span<const TTypeLibEntry> Entries;
};

// The braced text form of a GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
QString GUIDToString(const GUID& Value);
