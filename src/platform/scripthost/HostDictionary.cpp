#include "platform/scripthost/HostClasses.h"
#include "platform/scripthost/HostObject.h"
#include "util/QVTextHash.h"

#include <QHash>
#include <QHashFunctions>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

enum : DISPID {
    idItem = DISPID_VALUE,
    idAdd = 1,
    idCount,
    idExists,
    idItems,
    idKey,
    idKeys,
    idRemove,
    idRemoveAll,
    idCompareMode,
};

constexpr int32_t BinaryCompare = 0;
[[maybe_unused]] constexpr int32_t TextCompare = 1; // Keys compared with letter case ignored.
constexpr int32_t DatabaseCompare = 2;

// The hash of a dictionary key: its kind and its number mixed into the hash of its text.
size_t HashOfKey(char Kind, quint64 Bits, QStringView Text, size_t Seed) {
    return static_cast<size_t>(HashText(Text, Seed ^ (static_cast<uint64_t>(Kind) << 56) ^
                                                  (Bits * 0xD6E8FEB86659FD93ull)));
}

// Keys and items in order of insertion, with an index from each key's normal form to its
// place. Numbers are one key whatever their subtype (1 and 1.0); texts compare exactly, or with
// letter case ignored in text mode; objects compare by identity.
class TDictionary final : public THostClass<TDictionary> {
public:
    TDictionary()
        : THostClass(QStringLiteral("Scripting.Dictionary")) {}

    static const THostInterface<TDictionary>& Interface();

private:
    struct TEntry {
        Variant Key;
        Variant Item;
        // The case-folded text of a text key in text mode, which the index refers to.
        QString Folded;
    };

    // The normal form of a key: its kind, and its number or its text. The text is a view of a
    // string the key's owner keeps (an entry for the index, the caller's value for a lookup),
    // so that neither building nor finding a key copies or shares a string.
    struct TKey {
        char Kind;
        quint64 Bits = 0;
        QStringView Text;
        // Texts of a kind compare unit by unit (in text mode both sides are already folded),
        // unless both are views of the same shared text, as a key read back from Keys is.
        friend bool operator==(const TKey& A, const TKey& B) {
            return A.Kind == B.Kind && A.Bits == B.Bits && A.Text.size() == B.Text.size() &&
                   (A.Text.empty() || A.Text.utf16() == B.Text.utf16() ||
                    std::memcmp(A.Text.utf16(), B.Text.utf16(),
                                static_cast<size_t>(A.Text.size()) * sizeof(char16_t)) == 0);
        }
        friend size_t qHash(const TKey& Key, size_t Seed = 0) {
            return HashOfKey(Key.Kind, Key.Bits, Key.Text, Seed);
        }
    };

    // Numbers are equal keys when their values are, whatever their subtype.
    static quint64 NumberBits(double Value) {
        if (std::isnan(Value)) {
            Value = std::numeric_limits<double>::quiet_NaN();
        }
        return std::bit_cast<quint64>(Value);
    }

    // Folded holds the case-folded text of a text key in text mode, for as long as the key is
    // used.
    TKey KeyOf(const Variant& Key, QString& Folded) const {
        switch (Key.VType()) {
        case VT_EMPTY:
            return {'e', 0, {}};
        case VT_NULL:
            return {'n', 0, {}};
        case VT_BOOL:
            return {'b', Key.VBool() ? 1u : 0u, {}};
        case VT_UI1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_R4:
        case VT_R8:
        case VT_CY:
            return {'#', NumberBits(Key.ToDouble()), {}};
        case VT_DATE:
            return {'d', NumberBits(Key.VR8()), {}};
        case VT_BSTR:
            if (FCompareMode == BinaryCompare) {
                return {'s', 0, QStringView(Key.VStr())};
            }
            Folded = Key.VStr().toCaseFolded();
            return {'s', 0, QStringView(Folded)};
        case VT_DISPATCH:
            return {'o', reinterpret_cast<quintptr>(Key.VDispatch()), {}};
        default:
            throw EOleSysError(DISP_E_TYPEMISMATCH);
        }
    }

    // The place of Key, or -1.
    int32_t Find(const Variant& Key) const {
        QString folded;
        return FIndex.value(KeyOf(Key, folded), -1);
    }

    void Add(const Variant& Key, const Variant& Item) {
        if (Find(Key) >= 0) {
            RaiseScriptRuntimeError(
                457, QStringLiteral("This key is already associated with an element of this "
                                    "collection"));
        }
        TEntry& entry = FEntries.emplace_back(TEntry{Key, Item, {}});
        FIndex.emplace(KeyOf(entry.Key, entry.Folded), static_cast<int32_t>(FEntries.size()) - 1);
    }

    // Reading a key that is not there adds it with an Empty item.
    Variant Item(const Variant& Key) {
        const int32_t at = Find(Key);
        if (at >= 0) {
            return FEntries[at].Item;
        }
        Add(Key, Variant());
        return Variant();
    }

    void SetItem(const Variant& Key, const Variant& Item) {
        const int32_t at = Find(Key);
        if (at >= 0) {
            FEntries[at].Item = Item;
        } else {
            Add(Key, Item);
        }
    }

    [[noreturn]] static void NotFound() {
        RaiseScriptRuntimeError(32811, QStringLiteral("Element not found"));
    }

    void Remove(const Variant& Key) {
        const int32_t at = Find(Key);
        if (at < 0) {
            NotFound();
        }
        FEntries.erase(FEntries.begin() + at);
        Reindex();
    }

    void Rename(const Variant& Key, const Variant& NewKey) {
        const int32_t at = Find(Key);
        if (at < 0) {
            NotFound();
        }
        const int32_t other = Find(NewKey);
        if (other >= 0 && other != at) {
            RaiseScriptRuntimeError(
                457, QStringLiteral("This key is already associated with an element of this "
                                    "collection"));
        }
        FEntries[at].Key = NewKey;
        Reindex();
    }

    void SetCompareMode(int32_t Mode) {
        if (!FEntries.empty() || Mode < BinaryCompare || Mode > DatabaseCompare) {
            RaiseScriptRuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
        }
        FCompareMode = Mode;
    }

    void Reindex() {
        FIndex.clear();
        for (size_t i = 0; i < FEntries.size(); ++i) {
            TEntry& entry = FEntries[i];
            FIndex.insert(KeyOf(entry.Key, entry.Folded), static_cast<int32_t>(i));
        }
    }

    Variant Snapshot(bool Items) const {
        TVarArray array({{0, static_cast<int32_t>(FEntries.size()) - 1}});
        for (size_t i = 0; i < FEntries.size(); ++i) {
            array.Elements()[i] = Items ? FEntries[i].Item : FEntries[i].Key;
        }
        return Variant(std::move(array));
    }

    std::vector<TEntry> FEntries;
    QHash<TKey, int32_t> FIndex;
    int32_t FCompareMode = BinaryCompare;
};

const THostInterface<TDictionary>& TDictionary::Interface() {
    using namespace HostParam;
    using T = TDictionary;
    using TArgs = std::span<Variant>;
    using M = THostMember<T>;
    constexpr auto Get = TMemberKind::PropertyGet;
    constexpr auto Put = TMemberKind::PropertyPut;
    constexpr auto Method = TMemberKind::Method;
    // {58FFBAF8-A42B-46C8-B0D8-CD92A5E4A88D}
    static const THostInterface<T> members{
        "IHostDictionary",
        {0x58FFBAF8, 0xA42B, 0x46C8, {0xB0, 0xD8, 0xCD, 0x92, 0xA5, 0xE4, 0xA8, 0x8D}},
        {
            M("Item", idItem, Get, {In("Key"), Result("Item", VT_VARIANT)}, 1, 1,
              [](T& D, TArgs A) { return D.Item(A[0]); }),
            M("Item", idItem, Put, {In("Key"), In("Item")}, 2, 2,
              [](T& D, TArgs A) {
                  D.SetItem(A[0], A[1]);
                  return Variant();
              }),
            M("Add", idAdd, Method, {In("Key"), In("Item")}, 2, 2,
              [](T& D, TArgs A) {
                  D.Add(A[0], A[1]);
                  return Variant();
              }),
            M("Count", idCount, Get, {Result("Count", VT_I4)}, 0, 0,
              [](T& D, TArgs) { return Variant(static_cast<int32_t>(D.FEntries.size())); }),
            M("Exists", idExists, Method, {In("Key"), Result("Exists", VT_BOOL)}, 1, 1,
              [](T& D, TArgs A) { return Variant(D.Find(A[0]) >= 0); }),
            M("Items", idItems, Method, {Result("Array", VT_VARIANT)}, 0, 0,
              [](T& D, TArgs) { return D.Snapshot(true); }),
            M("Key", idKey, Put, {In("Key"), In("NewKey")}, 2, 2,
              [](T& D, TArgs A) {
                  D.Rename(A[0], A[1]);
                  return Variant();
              }),
            M("Keys", idKeys, Method, {Result("Array", VT_VARIANT)}, 0, 0,
              [](T& D, TArgs) { return D.Snapshot(false); }),
            M("Remove", idRemove, Method, {In("Key")}, 1, 1,
              [](T& D, TArgs A) {
                  D.Remove(A[0]);
                  return Variant();
              }),
            M("RemoveAll", idRemoveAll, Method, {}, 0, 0,
              [](T& D, TArgs) {
                  D.FEntries.clear();
                  D.FIndex.clear();
                  return Variant();
              }),
            M("CompareMode", idCompareMode, Get, {Result("Compare", VT_I4)}, 0, 0,
              [](T& D, TArgs) { return Variant(D.FCompareMode); }),
            M("CompareMode", idCompareMode, Put, {In("Compare", VT_I4)}, 1, 1,
              [](T& D, TArgs A) {
                  D.SetCompareMode(A[0].ToInt32());
                  return Variant();
              }),
            // For Each reads the keys.
            M("_NewEnum", DISPID_NEWENUM, Method, {Result("Array", VT_VARIANT)}, 0, 0,
              [](T& D, TArgs) { return D.Snapshot(false); }),
            M("_NewEnum", DISPID_NEWENUM, Get, {Result("Array", VT_VARIANT)}, 0, 0,
              [](T& D, TArgs) { return D.Snapshot(false); }),
        }};
    return members;
}

} // namespace

TComPtr<IDispatch> CreateDictionary() {
    return TComPtr<IDispatch>(new TDictionary());
}

bool ReadsArgumentsOnly(IDispatch* Object, DISPID DispId, uint16_t Flags) {
    // A lookup neither changes its key nor releases a value: even a key it adds is copied.
    if (DispId != idItem && DispId != idExists) {
        return false;
    }
    const TInterfaceInfo& info = TDictionary::Interface().Info();
    if (Object->GetTypeInfo() != &info) {
        return false;
    }
    const TMemberInfo* member = info.FindMember(DispId, Flags);
    return member && member->Kind != TMemberKind::PropertyPut;
}
