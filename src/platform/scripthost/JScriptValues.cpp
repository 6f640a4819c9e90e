/*
 * Converts values between automation Variants and the Qt script engine in both directions. ToJs
 * chooses by variant type, and FromJs tests the script value's kind in a fixed order. Objects and
 * arrays go through FObjects, and dates go through the local-time helpers below. In FromJs,
 * FObjects.AutomationValueOf is asked before the array and object cases, so a script value that
 * wraps an automation value goes back as that value and is not rebuilt. Script arrays are
 * converted element by element, each through FromJs, so nested arrays become nested variant
 * arrays.
 */
#include "platform/scripthost/JScriptValues.h"

#include "platform/automation/OleDate.h"

#include <QDateTime>
#include <QJSEngine>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Dates of automation, in local time, to and from those of scripts, to the millisecond (the
// split and join of OleDate.h work to the second).
QDateTime DateTimeFromOle(double Value) {
    // Days truncate toward zero and the fraction is taken as its absolute value, because a
    // negative date counts days backwards but the time of day forwards. For -1.25, that is one day
    // before the epoch at 06:00.
    const double days = std::trunc(Value);
    const double fraction = std::fabs(Value - days);
    const QDate date = OleEpoch().addDays(static_cast<qint64>(days));
    // For example, a fraction of 0.5 gives 43200000 ms, which is 12:00.
    const auto msecs = static_cast<int>(std::llround(fraction * 86400000.0));
    return QDateTime(date, QTime(0, 0)).addMSecs(msecs);
}

double OleFromDateTime(const QDateTime& Value) {
    const QDateTime local = Value.toLocalTime();
    const double days = static_cast<double>(OleEpoch().daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    // This is the inverse of the split above: one day before the epoch at 06:00 gives -1 - 0.25 =
    // -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

} // namespace

QJSValue TJsValues::ToJs(const Variant& Value) {
    switch (Value.VType()) {
    case VT_EMPTY:
        return QJSValue(QJSValue::UndefinedValue);
    case VT_NULL:
        return QJSValue(QJSValue::NullValue);
    case VT_BOOL:
        return QJSValue(Value.VBool());
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
        return QJSValue(Value.ToInt32());
    case VT_R4:
    case VT_R8:
        return QJSValue(Value.ToDouble());
    case VT_CY:
        // Currency holds ten-thousandths, so 12345 becomes 1.2345.
        return QJSValue(static_cast<double>(Value.VCy()) / 10000.0);
    case VT_DATE:
        return FJs.toScriptValue(DateTimeFromOle(Value.VR8()));
    case VT_BSTR:
        return QJSValue(Value.VStr());
    case VT_ERROR:
        // DISP_E_PARAMNOTFOUND marks an omitted optional argument, so it becomes undefined; any
        // other error code becomes its number.
        return Value.VI4() == DISP_E_PARAMNOTFOUND ? QJSValue(QJSValue::UndefinedValue)
                                                   : QJSValue(Value.VI4());
    case VT_DISPATCH: {
        IDispatch* object = Value.VDispatch();
        if (!object) {
            return QJSValue(QJSValue::NullValue);
        }
        return FObjects.ObjectToJs(object);
    }
    default:
        // Arrays of any element type go through FObjects; every other remaining type is handed
        // over as its text.
        if (Value.IsArray()) {
            return FObjects.ArrayToJs(Value.VArray());
        }
        return QJSValue(Value.ToString());
    }
}

Variant TJsValues::FromJs(const QJSValue& Value) {
    if (Value.isUndefined()) {
        return Variant();
    }
    if (Value.isNull()) {
        return Variant::Null();
    }
    if (Value.isBool()) {
        return Variant(Value.toBool());
    }
    if (Value.isNumber()) {
        // Whole numbers in range are Longs, as the language hands them to automation.
        const double number = Value.toNumber();
        // Negative zero is kept out so that it stays a Double and keeps its sign. For example, 3.0
        // becomes the Long 3, while 2147483648 and 0.5 stay Doubles.
        if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max() &&
            !(number == 0.0 && std::signbit(number))) {
            return Variant(static_cast<int32_t>(number));
        }
        return Variant(number);
    }
    if (Value.isString()) {
        return Variant(Value.toString());
    }
    if (Value.isDate()) {
        return Variant::Date(OleFromDateTime(Value.toDateTime()));
    }
    // This check comes before the array and object tests, so a wrapped automation value is not
    // copied element by element.
    if (std::optional<Variant> automation = FObjects.AutomationValueOf(Value)) {
        return std::move(*automation);
    }
    if (Value.isArray()) {
        const int32_t length = Value.property(QStringLiteral("length")).toInt();
        // The bounds are 0 to length - 1, so an empty script array gives bounds 0 to -1 and holds
        // no elements.
        TVarArray items({{0, length - 1}});
        for (int32_t i = 0; i < length; ++i) {
            items.Elements()[static_cast<size_t>(i)] =
                FromJs(Value.property(static_cast<quint32>(i)));
        }
        return Variant(std::move(items));
    }
    if (Value.isObject()) {
        return FObjects.ScriptObjectToAutomation(Value);
    }
    return Variant(Value.toString());
}

QJSValue TJsValues::ToJsArray(std::span<const Variant> Values) {
    QJSValue list = FJs.newArray(static_cast<uint>(Values.size()));
    for (size_t i = 0; i < Values.size(); ++i) {
        list.setProperty(static_cast<quint32>(i), ToJs(Values[i]));
    }
    return list;
}

std::vector<Variant> TJsValues::FromJsArray(const QJSValue& Values) {
    // A value without a numeric length reads as 0 and gives an empty vector; the max keeps a
    // negative length from being passed to reserve.
    const int length = Values.property(QStringLiteral("length")).toInt();
    std::vector<Variant> values;
    values.reserve(static_cast<size_t>(std::max(0, length)));
    for (int i = 0; i < length; ++i) {
        values.push_back(FromJs(Values.property(static_cast<quint32>(i))));
    }
    return values;
}
