#pragma once

#include "platform/automation/TypeInfo.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <QVariant>
#include <functional>

class QDBusObjectPath;

// Automation values on the bus: the bus type of a parameter type, the conversion of values in
// both directions, and the introspection text of an interface.
//
// Parameter types map as BSTR s, long and int i, Boolean b, double and date d, VARIANT v.
// Inside a VARIANT, a value travels with the bus type of its subtype (Integer n, Byte y, Currency
// d); Empty and Null have no bus counterpart and travel as the empty text; a one-dimensional
// array travels as av; an object reference as the object path the caller may use.

// The bus type of a parameter of Type; raises std::logic_error for a type the bus cannot carry.
QString BusSignatureOf(VARTYPE Type);

// The bus signature of the arguments a caller passes to Member (its [in] parameters).
QString BusInSignature(const TMemberInfo& Member);

// Maps an object to the path the caller may use for it, and a path back to the object (null
// when the path names none of the caller's objects).
using TObjectToPath = std::function<QDBusObjectPath(IDispatch* Object)>;
using TPathToObject = std::function<TComPtr<IDispatch>(const QDBusObjectPath& Path)>;

// The bus value of Value for a parameter of Type. Raises EOleSysError(DISP_E_BADVARTYPE) for an
// array with more than one dimension, and the conversion's error where Value does not convert.
QVariant ToBusValue(const Variant& Value, VARTYPE Type, const TObjectToPath& ObjectPath);

// The automation value of a bus argument of a parameter of Type, as Qt delivers it. Raises
// EOleSysError(DISP_E_TYPEMISMATCH) for a bus type with no automation counterpart (a structure,
// a dictionary, an unknown object path).
Variant FromBusValue(const QVariant& Value, VARTYPE Type, const TPathToObject& Object);

// The bus interface name of Info ("com.quorvel.QVScreenPopLib.IScriptParams").
QString BusInterfaceName(const TInterfaceInfo& Info);

// The member of Info that the bus method Name (letter case as in the type information) calls: a
// method or a property read; null when there is none. Property writes are not on the bus.
const TMemberInfo* BusMember(const TInterfaceInfo& Info, const QString& Name);

// The introspection text of Info's members as bus methods: [in] parameters as in arguments,
// [out] and [out, retval] parameters as out arguments in their order.
QString BusIntrospection(const TInterfaceInfo& Info, const QString& InterfaceName);
