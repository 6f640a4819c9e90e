#pragma once

// The type library QVScreenPopLib: the contract of the program's three creatable classes, as
// other programs, the popper and rule scripts see them. Six entries, in this order:
// IScriptParams, ScriptParams, ISessionParams, SessionParams, IQVScreenPop, TQVScreenPop.
//
// Each interface is declared once here: as a C++ class whose pure virtual functions are the
// members in the order of the interface (an [out] parameter is a non-const reference, the
// [out, retval] parameter the return value, failures are exceptions), with its type information
// (names, dispatch identifiers, parameter types and directions) and the dispatch table binding
// the two. An implementing class derives from TAutoObject<Interface>.

#include "platform/automation/AutoObject.h"
#include "platform/automation/TypeInfo.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <cstdint>

// {D523A31D-EFA8-45CE-B133-1F0D327470CE}
inline constexpr GUID LIBID_QVScreenPopLib{
    0xD523A31D, 0xEFA8, 0x45CE, {0xB1, 0x33, 0x1F, 0x0D, 0x32, 0x74, 0x70, 0xCE}};
// {5F2151DB-5E40-4062-AF2D-56FD101C0E7C}
inline constexpr GUID IID_IScriptParams{
    0x5F2151DB, 0x5E40, 0x4062, {0xAF, 0x2D, 0x56, 0xFD, 0x10, 0x1C, 0x0E, 0x7C}};
// {79A24BB4-C5CF-4B8A-8ED8-C8302E953F39}
inline constexpr GUID CLASS_ScriptParams{
    0x79A24BB4, 0xC5CF, 0x4B8A, {0x8E, 0xD8, 0xC8, 0x30, 0x2E, 0x95, 0x3F, 0x39}};
// {CBD398A8-F51C-4118-9C55-362D5BF9B2AC}
inline constexpr GUID IID_ISessionParams{
    0xCBD398A8, 0xF51C, 0x4118, {0x9C, 0x55, 0x36, 0x2D, 0x5B, 0xF9, 0xB2, 0xAC}};
// {A5163DDE-3A6F-40F1-AC49-A15A600E8C32}
inline constexpr GUID CLASS_SessionParams{
    0xA5163DDE, 0x3A6F, 0x40F1, {0xAC, 0x49, 0xA1, 0x5A, 0x60, 0x0E, 0x8C, 0x32}};
// {7F3FABE5-E76A-4AF7-BFB7-7ECAF2B3A63B}
inline constexpr GUID IID_IQVScreenPop{
    0x7F3FABE5, 0xE76A, 0x4AF7, {0xBF, 0xB7, 0x7E, 0xCA, 0xF2, 0xB3, 0xA6, 0x3B}};
// {CECA21FC-3263-4717-A3C4-0D8F836E7C0F}
inline constexpr GUID CLASS_TQVScreenPop{
    0xCECA21FC, 0x3263, 0x4717, {0xA3, 0xC4, 0x0D, 0x8F, 0x83, 0x6E, 0x7C, 0x0F}};

extern const TTypeLibInfo QVScreenPopLibInfo;
extern const TInterfaceInfo IScriptParamsInfo;
extern const TInterfaceInfo ISessionParamsInfo;
extern const TInterfaceInfo IQVScreenPopInfo;
extern const TCoClassInfo ScriptParamsClassInfo;
extern const TCoClassInfo SessionParamsClassInfo;
extern const TCoClassInfo TQVScreenPopClassInfo;

// The contact data of one pop, "Params" in rule scripts.
class IScriptParams : public IDispatch {
public:
    static const TDispatchTable& DispatchTable();

    virtual void SetParamValue(const QString& Name, const Variant& Value) = 0; // 201
    virtual Variant ParamByName(const QString& Name) = 0;                      // 202
    virtual void ClearParams() = 0;                                            // 203
    virtual int32_t Get_Count() = 0;                 // 204, property Count, read only
    virtual Variant ParamByIndex(int32_t Index) = 0; // 205

protected:
    ~IScriptParams() = default;
};

// The session variables, "SessionParams" in rule scripts. It has no member 203.
class ISessionParams : public IDispatch {
public:
    static const TDispatchTable& DispatchTable();

    virtual void SetParamByName(const QString& Name, const Variant& Value) = 0; // 201
    virtual Variant GetParamByName(const QString& Name) = 0;                    // 202
    virtual int32_t Get_Count() = 0; // 204, property Count, read only

protected:
    ~ISessionParams() = default;
};

// The pop object. Each member returns a result number (Res, an int) and a text through ErrMsg.
// The first two members stand in the opposite order of their dispatch identifiers.
class IQVScreenPop : public IDispatch {
public:
    static const TDispatchTable& DispatchTable();

    virtual int32_t InitNewPop(QString& ErrMsg) = 0;                               // 202
    virtual int32_t InitializePop(const QString& ConfigFile, QString& ErrMsg) = 0; // 201
    virtual int32_t AddKeyValue(const QString& Key, const QString& Value,
                                QString& ErrMsg) = 0;                // 203
    virtual int32_t Pop(const QString& Reason, QString& ErrMsg) = 0; // 204

protected:
    ~IQVScreenPop() = default;
};
