/*
 * Implements the owning variant, its conversions by the automation rules and the array of variants
 * it can hold. ChangeType carries most conversions: an object is first reduced to its default
 * member's value, text to a number, and other scalars to a TNumber that keeps integers exact; that
 * number is then narrowed to the target with range checks. ToString formats each scalar itself and
 * backs conversion to text. TVarArray maps one index per dimension onto a flat vector, first index
 * varying fastest.
 */
#include "platform/automation/Variant.h"

#include "platform/automation/OleDate.h"

#include <QDate>
#include <QLocale>
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>

namespace {

[[noreturn]] void TypeMismatch() {
    throw EOleSysError(DISP_E_TYPEMISMATCH);
}
[[noreturn]] void Overflow() {
    throw EOleSysError(DISP_E_OVERFLOW);
}

// A numeric view of a scalar: integers stay exact, everything else is a double.
struct TNumber {
    // IsInt picks the member that holds the value: Int for integers, Booleans and whole Currency,
    // Real otherwise.
    bool IsInt;
    int64_t Int;
    double Real;
    double AsReal() const { return IsInt ? static_cast<double>(Int) : Real; }
};

// Under the default rounding mode nearbyint rounds halves to even: 2.5 gives 2, 3.5 gives 4.
double RoundHalfEven(double Value) {
    return std::nearbyint(Value);
}

template <class T>
T ToInteger(const TNumber& Number) {
    if (Number.IsInt) {
        if (Number.Int < std::numeric_limits<T>::min() ||
            Number.Int > std::numeric_limits<T>::max()) {
            Overflow();
        }
        return static_cast<T>(Number.Int);
    }
    // Rounding comes before the range check, so 255.5 rounds to 256 and overflows a byte; the
    // negated test also sends NaN to Overflow, since every comparison with NaN is false.
    const double rounded = RoundHalfEven(Number.Real);
    if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<T>::max()))) {
        Overflow();
    }
    return static_cast<T>(rounded);
}

double ParseNumber(const QString& Text) {
    bool ok = false;
    // The C locale fixes the decimal point to '.' whatever the user's locale; surrounding spaces
    // are trimmed first.
    const double value = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok) {
        TypeMismatch();
    }
    return value;
}

QString FormatReal(double Value, int Digits) {
    // Both zeros print as "0"; otherwise negative zero would print as "-0".
    if (Value == 0) {
        return QStringLiteral("0");
    }
    // The exponent letter is upper-cased, so 1e+20 prints as 1E+20.
    return QString::number(Value, 'g', Digits).replace(QLatin1Char('e'), QLatin1Char('E'));
}

QString FormatCurrency(int64_t Scaled) {
    const bool negative = Scaled < 0;
    // Negating through unsigned keeps INT64_MIN exact: its magnitude 9223372036854775808 fits in
    // uint64_t but not in int64_t.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(Scaled) : Scaled;
    QString text = QString::number(magnitude / 10000);
    // Trailing zeros of the four decimals are dropped and a whole amount has no point: 12345000
    // prints 1234.5, 20000 prints 2.
    if (const uint64_t fraction = magnitude % 10000) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0'))) {
            digits.chop(1);
        }
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString FormatDate(double Value) {
    const auto [days, seconds] = SplitOleDate(Value);
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // A value with no whole days prints as the time alone (0.5 gives 12:00:00); a date at midnight
    // prints without its time.
    if (days == 0) {
        return time;
    }
    // 1.5 gives 1899-12-31 12:00:00; negative days count back from the epoch.
    const QString date =
        OleEpoch().addDays(static_cast<qint64>(days)).toString(QStringLiteral("yyyy-MM-dd"));
    return seconds == 0 ? date : date + QLatin1Char(' ') + time;
}

} // namespace

void Variant::TypeMismatch() {
    ::TypeMismatch();
}

Variant::Variant(const QString& Value)
    : FType(VT_BSTR) {
    new (FBits.Bytes) QString(Value);
}
Variant::Variant(QString&& Value) noexcept
    : FType(VT_BSTR) {
    new (FBits.Bytes) QString(std::move(Value));
}
Variant::Variant(const char* Value)
    : Variant(QString::fromUtf8(Value)) {}
// The variant takes a reference of its own, which ReleaseOwned gives back.
Variant::Variant(IDispatch* Value) noexcept
    : FType(VT_DISPATCH) {
    FDispatch = Value;
    if (Value) {
        Value->AddRef();
    }
}
Variant::Variant(TComPtr<IDispatch> Value) noexcept
    : Variant(Value.get()) {}
Variant::Variant(TVarArray Value)
    : FType(VT_ARRAY | VT_VARIANT) {
    FArray = new TVarArray(std::move(Value));
}

// Reached only from the copy constructor for an owning subtype, with FType already set, so the
// default case is the array.
void Variant::CopyOwned(const Variant& Other) {
    switch (Other.FType) {
    case VT_BSTR:
        new (FBits.Bytes) QString(*Other.Str());
        break;
    case VT_DISPATCH:
        FDispatch = Other.FDispatch;
        if (FDispatch) {
            FDispatch->AddRef();
        }
        break;
    default:
        // An array copy is a new array with copies of the elements.
        FArray = new TVarArray(*Other.FArray);
        break;
    }
}

Variant& Variant::ReplaceOwned(Variant&& Other) noexcept {
    if (this != &Other) {
        // Take Other's value out before the old value goes, which may own Other.
        Variant taken(std::move(Other));
        ReleaseOwned();
        // taken is left Empty, so its destructor releases nothing.
        FType = std::exchange(taken.FType, VT_EMPTY);
        TakeBits(taken);
    }
    return *this;
}

void Variant::ReleaseOwned() noexcept {
    switch (FType) {
    case VT_BSTR:
        Str()->~QString();
        break;
    case VT_DISPATCH:
        if (FDispatch) {
            FDispatch->Release();
        }
        break;
    default:
        delete FArray;
        break;
    }
    FType = VT_EMPTY;
}

Variant Variant::ChangeType(VARTYPE Type) const {
    if (Type == VT_VARIANT || Type == FType) {
        return *this;
    }
    // An object converts through its default member, DISPID_VALUE read as a property, and that
    // value is converted in turn.
    if (FType == VT_DISPATCH) {
        IDispatch* object = VDispatch();
        if (!object) {
            TypeMismatch();
        }
        Variant value;
        TExcepInfo info;
        const HRESULT hr =
            object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value, &info, nullptr);
        if (hr == DISP_E_MEMBERNOTFOUND) {
            TypeMismatch();
        }
        OleCheck(hr, &info);
        return value.ChangeType(Type);
    }
    // Null, Error and arrays convert only to their own subtype, which returned above.
    if (FType == VT_NULL || FType == VT_ERROR || IsArray()) {
        TypeMismatch();
    }
    // Empty becomes Nothing; no other scalar converts to an object.
    if (Type == VT_DISPATCH) {
        if (FType == VT_EMPTY) {
            return Variant(static_cast<IDispatch*>(nullptr));
        }
        TypeMismatch();
    }
    if (Type == VT_BSTR) {
        return Variant(ToString());
    }

    TNumber number{};
    switch (FType) {
    case VT_EMPTY:
        number = {true, 0, 0};
        break;
    case VT_BOOL:
        // True is -1: True to Byte overflows, True to Integer gives -1.
        number = {true, VBool() ? -1 : 0, 0};
        break;
    case VT_UI1:
        number = {true, VByte(), 0};
        break;
    case VT_I2:
        number = {true, VI2(), 0};
        break;
    case VT_I4:
    case VT_INT:
        number = {true, VI4(), 0};
        break;
    case VT_R4:
        number = {false, 0, VR4()};
        break;
    case VT_R8:
    case VT_DATE:
        number = {false, 0, VR8()};
        break;
    case VT_CY:
        // Whole currency stays an exact integer: 50000 (5.0000) converts to Long 5 exactly, while
        // 12345 becomes the double 1.2345.
        number = VCy() % 10000 == 0 ? TNumber{true, VCy() / 10000, 0}
                                    : TNumber{false, 0, static_cast<double>(VCy()) / 10000.0};
        break;
    case VT_BSTR:
        // Only a conversion to Boolean takes the words True and False, in any letter case; "1" to
        // Boolean gives True, "True" to Long is a type mismatch.
        if (Type == VT_BOOL) {
            const QString text = VStr().trimmed();
            if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                return Variant(true);
            }
            if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                return Variant(false);
            }
        }
        number = {false, 0, ParseNumber(VStr())};
        break;
    default:
        throw EOleSysError(DISP_E_BADVARTYPE);
    }

    switch (Type) {
    case VT_BOOL:
        // Any nonzero number is True, 0.1 included.
        return Variant(number.AsReal() != 0);
    case VT_UI1:
        return Variant(ToInteger<uint8_t>(number));
    case VT_I2:
        return Variant(ToInteger<int16_t>(number));
    case VT_I4:
        return Variant(ToInteger<int32_t>(number));
    case VT_INT:
        return Int(ToInteger<int32_t>(number));
    case VT_R4: {
        const double real = number.AsReal();
        // Finite values beyond float range overflow; infinities and NaN keep their value.
        if (std::isfinite(real) && std::fabs(real) > FLT_MAX) {
            Overflow();
        }
        return Variant(static_cast<float>(real));
    }
    case VT_R8:
        return Variant(number.AsReal());
    case VT_DATE:
        return Date(number.AsReal());
    case VT_CY: {
        if (number.IsInt) {
            // The limit is checked before multiplying: a whole number above 922337203685477 would
            // overflow int64 once scaled.
            if (number.Int > INT64_MAX / 10000 || number.Int < INT64_MIN / 10000) {
                Overflow();
            }
            return Currency(number.Int * 10000);
        }
        // Fractions are scaled, then rounded half to even: 1.23456 gives 12346 units. The bounds
        // are ±2^63, the upper one excluded since 2^63 does not fit in int64.
        const double scaled = RoundHalfEven(number.Real * 10000.0);
        if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18)) {
            Overflow();
        }
        return Currency(static_cast<int64_t>(scaled));
    }
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
        TypeMismatch();
    default:
        throw EOleSysError(DISP_E_BADVARTYPE);
    }
}

// Scalars format without the locale: Single with 7 significant digits, Double with 15, Currency
// with up to four decimals. Other subtypes go through ChangeType, so an object gives its default
// value's text and Null, Error or an array raise.
QString Variant::ToString() const {
    switch (FType) {
    case VT_EMPTY:
        return QString();
    case VT_BSTR:
        return VStr();
    case VT_BOOL:
        return VBool() ? QStringLiteral("True") : QStringLiteral("False");
    case VT_UI1:
        return QString::number(VByte());
    case VT_I2:
        return QString::number(VI2());
    case VT_I4:
    case VT_INT:
        return QString::number(VI4());
    case VT_R4:
        return FormatReal(VR4(), 7);
    case VT_R8:
        return FormatReal(VR8(), 15);
    case VT_CY:
        return FormatCurrency(VCy());
    case VT_DATE:
        return FormatDate(VR8());
    default:
        return ChangeType(VT_BSTR).VStr();
    }
}

int32_t Variant::ToInt32() const {
    return FType == VT_I4 ? VI4() : ChangeType(VT_I4).VI4();
}
double Variant::ToDouble() const {
    return FType == VT_R8 ? VR8() : ChangeType(VT_R8).VR8();
}
bool Variant::ToBool() const {
    return FType == VT_BOOL ? VBool() : ChangeType(VT_BOOL).VBool();
}

// Different subtypes are never equal, even Long 1 and Int 1 or Long 1 and Double 1.0; doubles
// compare by value, so NaN differs from itself.
bool operator==(const Variant& A, const Variant& B) {
    if (A.FType != B.FType) {
        return false;
    }
    switch (A.FType) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BOOL:
        return A.FBool == B.FBool;
    case VT_UI1:
        return A.FByte == B.FByte;
    case VT_I2:
        return A.FI2 == B.FI2;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return A.FI4 == B.FI4;
    case VT_R4:
        return A.FR4 == B.FR4;
    case VT_R8:
    case VT_DATE:
        return A.FR8 == B.FR8;
    case VT_CY:
        return A.FI8 == B.FI8;
    case VT_BSTR:
        return *A.Str() == *B.Str();
    case VT_DISPATCH:
        return A.FDispatch == B.FDispatch;
    default:
        return A.IsArray() && *A.FArray == *B.FArray;
    }
}

TVarArray::TVarArray(std::vector<TArrayBound> Bounds)
    : FBounds(std::move(Bounds)) {
    if (FBounds.empty()) {
        throw EOleSysError(E_INVALIDARG);
    }
    // The count is checked after each factor, so the int64 product never overflows: bounds {1,10}
    // and {0,4} give 50 elements.
    int64_t count = 1;
    for (const TArrayBound& bound : FBounds) {
        const int64_t length = int64_t(bound.HighBound) - bound.LowBound + 1;
        // A length of 0 is allowed and leaves the whole array without elements.
        if (length < 0) {
            throw EOleSysError(E_INVALIDARG);
        }
        count *= length;
        if (count > std::numeric_limits<int32_t>::max()) {
            throw EOleSysError(E_OUTOFMEMORY);
        }
    }
    FElements.resize(static_cast<size_t>(count));
}

TVarArray::TVarArray(std::initializer_list<TArrayBound> Bounds)
    : TVarArray(std::vector<TArrayBound>(Bounds)) {}

int32_t TVarArray::LowBound(int32_t Dim) const {
    if (Dim < 1 || Dim > DimCount()) {
        throw EOleSysError(DISP_E_BADINDEX);
    }
    return FBounds[Dim - 1].LowBound;
}

int32_t TVarArray::HighBound(int32_t Dim) const {
    if (Dim < 1 || Dim > DimCount()) {
        throw EOleSysError(DISP_E_BADINDEX);
    }
    return FBounds[Dim - 1].HighBound;
}

size_t TVarArray::Offset(std::span<const int32_t> Indices) const {
    if (Indices.size() != FBounds.size()) {
        throw EOleSysError(DISP_E_BADINDEX);
    }
    // The offset sums each index's distance from its low bound times the product of the earlier
    // lengths: bounds {1,3} and {0,1}, indices (2,1) give 1 + 1 × 3 = 4.
    size_t offset = 0;
    size_t stride = 1;
    for (size_t d = 0; d < FBounds.size(); ++d) {
        const TArrayBound& bound = FBounds[d];
        if (Indices[d] < bound.LowBound || Indices[d] > bound.HighBound) {
            throw EOleSysError(DISP_E_BADINDEX);
        }
        offset += stride * static_cast<size_t>(int64_t(Indices[d]) - bound.LowBound);
        stride *= static_cast<size_t>(int64_t(bound.HighBound) - bound.LowBound + 1);
    }
    return offset;
}

Variant& TVarArray::At(std::span<const int32_t> Indices) {
    return FElements[Offset(Indices)];
}
const Variant& TVarArray::At(std::span<const int32_t> Indices) const {
    return FElements[Offset(Indices)];
}

bool operator==(const TVarArray& A, const TVarArray& B) {
    return A.FBounds == B.FBounds && A.FElements == B.FElements;
}

// The last dimension varies slowest, so resizing the vector adds or removes whole slices at its
// end and kept elements keep their offsets: bounds {0,2} and {1,2} grow from 6 to 12 elements for
// NewHighBound 4.
void TVarArray::RedimPreserve(int32_t NewHighBound) {
    TArrayBound& last = FBounds.back();
    const int64_t length = int64_t(NewHighBound) - last.LowBound + 1;
    if (length < 0) {
        throw EOleSysError(E_INVALIDARG);
    }
    int64_t inner = 1;
    for (size_t d = 0; d + 1 < FBounds.size(); ++d) {
        inner *= int64_t(FBounds[d].HighBound) - FBounds[d].LowBound + 1;
    }
    if (inner * length > std::numeric_limits<int32_t>::max()) {
        throw EOleSysError(E_OUTOFMEMORY);
    }
    FElements.resize(static_cast<size_t>(inner * length));
    // The bound changes only after the resize has succeeded.
    last.HighBound = NewHighBound;
}

// Objects print their pointer and arrays their element count; Null prints only its subtype, since
// ToString raises for it.
void PrintTo(const Variant& Value, std::ostream* Out) {
    *Out << "Variant(vt=" << Value.VType();
    if (Value.VType() == VT_DISPATCH) {
        *Out << ", object=" << static_cast<const void*>(Value.VDispatch());
    } else if (Value.IsArray()) {
        *Out << ", elements=" << Value.VArray().ElementCount();
    } else if (!Value.IsNull()) {
        *Out << ", \"" << Value.ToString().toStdString() << '"';
    }
    *Out << ')';
}
