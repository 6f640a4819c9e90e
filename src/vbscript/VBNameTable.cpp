#include "vbscript/VBNameTable.h"

#include "util/QVTextHash.h"

#include <utility>

namespace VB {

namespace {

// Whether a text is its own lower case for certain: ASCII without a capital letter.
bool IsAsciiLower(QStringView Text) {
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || u >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

QString TNameTable::LowerCase(QStringView Name) {
    QString lower(Name.size(), Qt::Uninitialized);
    QChar* out = lower.data();
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name[i].unicode();
        if (c >= 0x80) {
            return Name.toString().toLower();
        }
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return lower;
}

uint32_t TNameTable::HashOf(QStringView Text) {
    return static_cast<uint32_t>(HashText(Text));
}

int32_t TNameTable::Find(QStringView Text, uint32_t Hash) const {
    if (FSlots.empty()) {
        return -1;
    }
    const size_t mask = FSlots.size() - 1;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
        const int32_t slot = FSlots[i];
        if (slot < 0) {
            return -1;
        }
        const TName& name = FNames[static_cast<size_t>(slot)];
        if (name.Hash == Hash && QStringView(name.Text) == Text) {
            return slot;
        }
    }
}

void TNameTable::Grow() {
    std::vector<int32_t> table(FSlots.empty() ? 256 : FSlots.size() * 2, -1);
    const size_t mask = table.size() - 1;
    for (size_t n = 0; n < FNames.size(); ++n) {
        size_t i = FNames[n].Hash & mask;
        while (table[i] >= 0) {
            i = (i + 1) & mask;
        }
        table[i] = static_cast<int32_t>(n);
    }
    FSlots = std::move(table);
}

int32_t TNameTable::Add(QString Text, uint32_t Hash, int32_t LowerIndex) {
    if ((FNames.size() + 1) * 2 > FSlots.size()) {
        Grow();
    }
    const auto index = static_cast<int32_t>(FNames.size());
    TName name;
    name.Lower = LowerIndex < 0 ? Text : FNames[static_cast<size_t>(LowerIndex)].Text;
    name.Text = std::move(Text);
    name.LowerIndex = LowerIndex < 0 ? index : LowerIndex;
    name.Hash = Hash;
    FNames.push_back(std::move(name));
    const size_t mask = FSlots.size() - 1;
    size_t i = Hash & mask;
    while (FSlots[i] >= 0) {
        i = (i + 1) & mask;
    }
    FSlots[i] = index;
    return index;
}

int32_t TNameTable::Intern(QStringView Text) {
    const uint32_t hash = HashOf(Text);
    const int32_t found = Find(Text, hash);
    if (found >= 0) {
        return found;
    }
    if (IsAsciiLower(Text)) {
        return Add(Text.toString(), hash, -1);
    }
    QString lower = LowerCase(Text);
    if (QStringView(lower) == Text) {
        return Add(std::move(lower), hash, -1);
    }
    const uint32_t lowerHash = HashOf(lower);
    int32_t lowerIndex = Find(lower, lowerHash);
    if (lowerIndex < 0) {
        lowerIndex = Add(std::move(lower), lowerHash, -1);
    }
    return Add(Text.toString(), hash, lowerIndex);
}

} // namespace VB
