#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

// The tagged value of the automation interface, spoken by both script engines, the pop objects
// and their callers.

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_INT = 22;
// Combined with VT_VARIANT: an array of variants.
constexpr VARTYPE VT_ARRAY = 0x2000;

// The bounds of one array dimension, both inclusive; HighBound = LowBound - 1 for an empty one.
struct TArrayBound {
    int32_t LowBound;
    int32_t HighBound;
    friend bool operator==(const TArrayBound&, const TArrayBound&) = default;
};

class TVarArray;
// Same bounds and equal elements.
bool operator==(const TVarArray& A, const TVarArray& B);

// A value of one subtype: Empty, Null, Boolean, Byte, Integer (VT_I2), Long (VT_I4), Int (VT_INT,
// kept apart from Long), Single, Double, Currency, Date, String, Error, an object reference
// (Dispatch) or an array of variants with one or more dimensions.
//
// Copying follows automation: a copy of an array is a new array with copies of the elements; a
// copy of an object reference is another reference to the same object.
class Variant {
public:
    Variant() noexcept {}
    // Scalars are built in place and copied as bits: script engines make and copy many of them.
    Variant(bool Value) noexcept
        : FType(VT_BOOL) {
        FBool = Value;
    }
    Variant(uint8_t Value) noexcept
        : FType(VT_UI1) {
        FByte = Value;
    }
    Variant(int16_t Value) noexcept
        : FType(VT_I2) {
        FI2 = Value;
    }
    Variant(int32_t Value) noexcept
        : FType(VT_I4) {
        FI4 = Value;
    }
    Variant(float Value) noexcept
        : FType(VT_R4) {
        FR4 = Value;
    }
    Variant(double Value) noexcept
        : FType(VT_R8) {
        FR8 = Value;
    }
    Variant(const QString& Value);
    Variant(QString&& Value) noexcept;
    // UTF-8 text.
    Variant(const char* Value);
    // An object reference; null gives a Dispatch variant that holds no object ("Nothing").
    Variant(IDispatch* Value) noexcept;
    Variant(TComPtr<IDispatch> Value) noexcept;
    Variant(TVarArray Value);
    Variant(std::nullptr_t) = delete;

    Variant(const Variant& Other)
        : FType(Other.FType) {
        if (Other.Owns()) {
            CopyOwned(Other);
        } else {
            FI8 = Other.FI8;
        }
    }
    // A moved-from variant is Empty. Every payload moves as its bits: texts are relocatable,
    // object references and arrays are plain pointers owned by the variant.
    Variant(Variant&& Other) noexcept
        : FType(std::exchange(Other.FType, VT_EMPTY)) {
        TakeBits(Other);
    }
    Variant& operator=(const Variant& Other) {
        if (this != &Other) {
            // Copy first: Other may live inside the value being replaced (an array element).
            Variant copy(Other);
            *this = std::move(copy);
        }
        return *this;
    }
    Variant& operator=(Variant&& Other) noexcept {
        if (Owns()) {
            return ReplaceOwned(std::move(Other));
        }
        // Nothing to release, and nothing of this value can hold Other.
        FType = std::exchange(Other.FType, VT_EMPTY);
        TakeBits(Other);
        return *this;
    }
    ~Variant() {
        if (Owns()) {
            ReleaseOwned();
        }
    }

    static Variant Null() noexcept { return Variant(VT_NULL); }
    // VT_INT, the machine integer, as opposed to the VT_I4 of Variant(int32_t).
    static Variant Int(int32_t Value) noexcept {
        Variant v(VT_INT);
        v.FI4 = Value;
        return v;
    }
    // Days since 30 December 1899 with the time of day as the fraction.
    static Variant Date(double Value) noexcept {
        Variant v(VT_DATE);
        v.FR8 = Value;
        return v;
    }
    // Currency, in units of 1/10000.
    static Variant Currency(int64_t ScaledValue) noexcept {
        Variant v(VT_CY);
        v.FI8 = ScaledValue;
        return v;
    }
    static Variant Error(HRESULT Code) noexcept {
        Variant v(VT_ERROR);
        v.FI4 = static_cast<int32_t>(Code);
        return v;
    }

    VARTYPE VType() const { return FType; }
    bool IsEmpty() const { return FType == VT_EMPTY; }
    bool IsNull() const { return FType == VT_NULL; }
    bool IsArray() const { return FType == (VT_ARRAY | VT_VARIANT); }
    // Whether the value owns what it holds: texts, object references and arrays do, so copying
    // and destroying them run other code; every other subtype is its bits.
    bool Owns() const {
        return FType == VT_BSTR || FType == VT_DISPATCH || FType == (VT_ARRAY | VT_VARIANT);
    }

    // The stored value of the subtype named; each raises EOleSysError(DISP_E_TYPEMISMATCH) for
    // another subtype. VI4 serves VT_I4, VT_INT and VT_ERROR; VR8 serves VT_R8 and VT_DATE.
    bool VBool() const {
        Check(FType == VT_BOOL);
        return FBool;
    }
    uint8_t VByte() const {
        Check(FType == VT_UI1);
        return FByte;
    }
    int16_t VI2() const {
        Check(FType == VT_I2);
        return FI2;
    }
    int32_t VI4() const {
        Check(FType == VT_I4 || FType == VT_INT || FType == VT_ERROR);
        return FI4;
    }
    float VR4() const {
        Check(FType == VT_R4);
        return FR4;
    }
    double VR8() const {
        Check(FType == VT_R8 || FType == VT_DATE);
        return FR8;
    }
    int64_t VCy() const {
        Check(FType == VT_CY);
        return FI8;
    }
    const QString& VStr() const {
        Check(FType == VT_BSTR);
        return *Str();
    }
    // The text of a VT_BSTR value taken out of it, without sharing it; the value is left Empty.
    QString TakeStr() {
        Check(FType == VT_BSTR);
        QString text = std::move(*Str());
        std::destroy_at(Str());
        FType = VT_EMPTY;
        return text;
    }
    IDispatch* VDispatch() const { return Check(FType == VT_DISPATCH), FDispatch; }
    const TVarArray& VArray() const {
        Check(IsArray());
        return *FArray;
    }
    TVarArray& VArray() {
        Check(IsArray());
        return *FArray;
    }

    // The value converted to Type by the automation rules (Empty gives 0 or the empty text,
    // Null converts to nothing but Null, numbers round half to even into integers, an object
    // gives its default member's value). Raises EOleSysError with DISP_E_TYPEMISMATCH or
    // DISP_E_OVERFLOW where the value does not convert. Type VT_VARIANT gives the value itself.
    Variant ChangeType(VARTYPE Type) const;
    QString ToString() const;
    int32_t ToInt32() const;
    double ToDouble() const;
    bool ToBool() const;

    // Same subtype and same value; object references are equal when they are the same object,
    // arrays when their bounds and elements are equal.
    friend bool operator==(const Variant& A, const Variant& B);

private:
    friend class TLentVariant;
    static_assert(QTypeInfo<QString>::isRelocatable, "texts are moved as their bits");
    // The payload as bits, for moves of texts.
    struct TBits {
        alignas(QString) unsigned char Bytes[sizeof(QString)];
    };

    explicit Variant(VARTYPE Type) noexcept
        : FType(Type) {}

    // Takes the payload of Other, whose subtype this variant has been given, as its bits:
    // every subtype but text fits in 8 bytes.
    void TakeBits(const Variant& Other) {
        if (FType == VT_BSTR) {
            FBits = Other.FBits;
        } else {
            FI8 = Other.FI8;
        }
    }
    void CopyOwned(const Variant& Other);
    // Move-assignment over a value that owns something.
    Variant& ReplaceOwned(Variant&& Other) noexcept;
    void ReleaseOwned() noexcept;
    static void Check(bool SubtypeMatches) {
        if (!SubtypeMatches) {
            TypeMismatch();
        }
    }
    [[noreturn]] static void TypeMismatch();
    QString* Str() { return std::launder(reinterpret_cast<QString*>(FBits.Bytes)); }
    const QString* Str() const {
        return std::launder(reinterpret_cast<const QString*>(FBits.Bytes));
    }

    VARTYPE FType = VT_EMPTY;
    union {
        TBits FBits;
        bool FBool;
        uint8_t FByte;
        int16_t FI2;
        int32_t FI4;
        int64_t FI8 = 0;
        float FR4;
        double FR8;
        IDispatch* FDispatch; // a counted reference, or null for Nothing
        TVarArray* FArray;    // owned
    };
};

// A value lent to a callee that only reads it: a variant that shares the payload of the
// original without owning it, and gives it up unreleased when it goes away. The original must
// stay unchanged for as long as the loan, and nothing may assign to the lent variant.
class TLentVariant {
public:
    explicit TLentVariant(const Variant& Original) noexcept {
        FValue.FType = Original.FType;
        FValue.TakeBits(Original);
    }
    TLentVariant(const TLentVariant&) = delete;
    TLentVariant& operator=(const TLentVariant&) = delete;
    ~TLentVariant() { FValue.FType = VT_EMPTY; }

    Variant& Value() noexcept { return FValue; }

private:
    Variant FValue;
};

// An array of variants with one or more dimensions, each with its own lower bound. Elements are
// stored with the first index varying fastest, so the last dimension can grow or shrink while
// the elements keep their places.
class TVarArray {
public:
    // Raises EOleSysError(E_INVALIDARG) without dimensions or with a high bound below its low
    // bound minus one.
    explicit TVarArray(std::vector<TArrayBound> Bounds);
    TVarArray(std::initializer_list<TArrayBound> Bounds);
    // An array without dimensions and elements: a dynamic array before its size is first set.
    // Every index into it is out of its bounds.
    static TVarArray Unallocated() { return TVarArray(); }

    int32_t DimCount() const { return static_cast<int32_t>(FBounds.size()); }
    // Dimensions count from 1; DISP_E_BADINDEX for a dimension that does not exist.
    int32_t LowBound(int32_t Dim = 1) const;
    int32_t HighBound(int32_t Dim = 1) const;
    int32_t ElementCount() const { return static_cast<int32_t>(FElements.size()); }

    // The element at Indices, one index per dimension; DISP_E_BADINDEX for an index outside its
    // dimension's bounds or a wrong number of indices.
    Variant& At(std::span<const int32_t> Indices);
    const Variant& At(std::span<const int32_t> Indices) const;
    Variant& At(std::initializer_list<int32_t> Indices) { return At(std::span(Indices)); }
    const Variant& At(std::initializer_list<int32_t> Indices) const {
        return At(std::span(Indices));
    }

    // Gives the last dimension the high bound NewHighBound; elements inside the new bounds keep
    // their values, new ones are Empty.
    void RedimPreserve(int32_t NewHighBound);

    // All elements, first index varying fastest.
    std::vector<Variant>& Elements() { return FElements; }
    const std::vector<Variant>& Elements() const { return FElements; }

    friend bool operator==(const TVarArray& A, const TVarArray& B);

private:
    TVarArray() = default;
    size_t Offset(std::span<const int32_t> Indices) const;

    std::vector<TArrayBound> FBounds;
    std::vector<Variant> FElements;
};

// For test output: the subtype and value.
void PrintTo(const Variant& Value, std::ostream* Out);
