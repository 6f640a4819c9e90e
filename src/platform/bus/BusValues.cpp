#include "platform/bus/BusValues.h"

#include "platform/automation/AutoErrors.h"
#include "platform/bus/BusNames.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <limits>
#include <stdexcept>

QString BusSignatureOf(VARTYPE Type) {
    switch (Type) {
    case VT_BSTR:
        return QStringLiteral("s");
    case VT_I4:
    case VT_INT:
        return QStringLiteral("i");
    case VT_BOOL:
        return QStringLiteral("b");
    case VT_R8:
    case VT_DATE:
        return QStringLiteral("d");
    case VT_VARIANT:
        return QStringLiteral("v");
    default:
        throw std::logic_error("The bus carries no parameter of type " + std::to_string(Type));
    }
}

QString BusInSignature(const TMemberInfo& Member) {
    QString signature;
    for (const TParamInfo& param : Member.Params) {
        if (!param.IsOut()) {
            signature += BusSignatureOf(param.Type);
        }
    }
    return signature;
}

namespace {

// A value inside a bus variant, with the bus type of its subtype.
QVariant PlainBusValue(const Variant& Value, const TObjectToPath& ObjectPath) {
    switch (Value.VType()) {
    case VT_EMPTY:
    case VT_NULL:
        return QString();
    case VT_BOOL:
        return Value.VBool();
    case VT_UI1:
        return QVariant::fromValue<uchar>(Value.VByte());
    case VT_I2:
        return QVariant::fromValue<short>(Value.VI2());
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return Value.VI4();
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return Value.ToDouble();
    case VT_BSTR:
        return Value.VStr();
    case VT_DISPATCH:
        if (!Value.VDispatch()) {
            return QString();
        }
        return QVariant::fromValue(ObjectPath(Value.VDispatch()));
    default:
        break;
    }
    if (Value.IsArray()) {
        const TVarArray& array = Value.VArray();
        if (array.DimCount() != 1) {
            throw EOleSysError(DISP_E_BADVARTYPE);
        }
        QVariantList items;
        for (const Variant& item : array.Elements()) {
            // A list travels as av: each element goes into a variant of its own.
            items.append(PlainBusValue(item, ObjectPath));
        }
        return items;
    }
    throw EOleSysError(DISP_E_BADVARTYPE);
}

Variant IntegerValue(qlonglong Value) {
    if (Value >= std::numeric_limits<int32_t>::min() &&
        Value <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(Value));
    }
    return Variant(static_cast<double>(Value));
}

Variant ArrayValue(const QVariantList& Items, const TPathToObject& Object);

// The automation value of the value inside a bus variant.
Variant PlainValue(const QVariant& Value, const TPathToObject& Object) {
    switch (Value.metaType().id()) {
    case QMetaType::QString:
        return Variant(Value.toString());
    case QMetaType::Bool:
        return Variant(Value.toBool());
    case QMetaType::UChar:
        return Variant(static_cast<uint8_t>(Value.value<uchar>()));
    case QMetaType::Short:
        return Variant(static_cast<int16_t>(Value.value<short>()));
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return IntegerValue(Value.toLongLong());
    case QMetaType::ULongLong:
        if (Value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qlonglong>::max())) {
            return IntegerValue(Value.toLongLong());
        }
        return Variant(static_cast<double>(Value.toULongLong()));
    case QMetaType::Double:
        return Variant(Value.toDouble());
    case QMetaType::QStringList: {
        QVariantList items;
        for (const QString& item : Value.toStringList()) {
            items.append(item);
        }
        return ArrayValue(items, Object);
    }
    default:
        break;
    }
    if (Value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return PlainValue(Value.value<QDBusVariant>().variant(), Object);
    }
    if (Value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        TComPtr<IDispatch> target = Object(Value.value<QDBusObjectPath>());
        if (!target) {
            throw EOleSysError(DISP_E_TYPEMISMATCH);
        }
        return Variant(std::move(target));
    }
    if (Value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = Value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType) {
            // Only arrays of basic values or variants: a dictionary is a map type.
            QVariantList items;
            argument.beginArray();
            while (!argument.atEnd()) {
                items.append(argument.asVariant());
            }
            argument.endArray();
            return ArrayValue(items, Object);
        }
    }
    throw EOleSysError(DISP_E_TYPEMISMATCH);
}

Variant ArrayValue(const QVariantList& Items, const TPathToObject& Object) {
    TVarArray array{{0, static_cast<int32_t>(Items.size()) - 1}};
    for (qsizetype i = 0; i < Items.size(); ++i) {
        array.Elements()[static_cast<size_t>(i)] = PlainValue(Items[i], Object);
    }
    return Variant(std::move(array));
}

} // namespace

QVariant ToBusValue(const Variant& Value, VARTYPE Type, const TObjectToPath& ObjectPath) {
    switch (Type) {
    case VT_BSTR:
        return Value.ToString();
    case VT_I4:
    case VT_INT:
        return Value.ToInt32();
    case VT_BOOL:
        return Value.ToBool();
    case VT_R8:
    case VT_DATE:
        return Value.ToDouble();
    case VT_VARIANT:
        return QVariant::fromValue(QDBusVariant(PlainBusValue(Value, ObjectPath)));
    default:
        throw EOleSysError(DISP_E_BADVARTYPE);
    }
}

Variant FromBusValue(const QVariant& Value, VARTYPE Type, const TPathToObject& Object) {
    switch (Type) {
    case VT_BSTR:
        return Variant(Value.toString());
    case VT_I4:
        return Variant(static_cast<int32_t>(Value.toInt()));
    case VT_INT:
        return Variant::Int(Value.toInt());
    case VT_BOOL:
        return Variant(Value.toBool());
    case VT_R8:
        return Variant(Value.toDouble());
    case VT_DATE:
        return Variant::Date(Value.toDouble());
    case VT_VARIANT:
        if (Value.metaType() != QMetaType::fromType<QDBusVariant>()) {
            throw EOleSysError(DISP_E_TYPEMISMATCH);
        }
        return PlainValue(Value.value<QDBusVariant>().variant(), Object);
    default:
        throw EOleSysError(DISP_E_BADVARTYPE);
    }
}

QString BusInterfaceName(const TInterfaceInfo& Info) {
    return QLatin1String(AutomationObjectInterfacePrefix) + QLatin1String(Info.Name);
}

const TMemberInfo* BusMember(const TInterfaceInfo& Info, const QString& Name) {
    for (const TMemberInfo& member : Info.Members) {
        if (member.Kind != TMemberKind::PropertyPut && Name == QLatin1String(member.Name)) {
            return &member;
        }
    }
    return nullptr;
}

QString BusIntrospection(const TInterfaceInfo& Info, const QString& InterfaceName) {
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(InterfaceName);
    for (const TMemberInfo& member : Info.Members) {
        if (member.Kind == TMemberKind::PropertyPut) {
            continue;
        }
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(member.Name));
        for (const TParamInfo& param : member.Params) {
            xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"%3\"/>\n")
                       .arg(QLatin1String(param.Name), BusSignatureOf(param.Type),
                            param.IsOut() ? QStringLiteral("out") : QStringLiteral("in"));
        }
        xml += QStringLiteral("    </method>\n");
    }
    xml += QStringLiteral("  </interface>\n");
    return xml;
}
