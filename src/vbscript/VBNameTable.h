#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// The names of one compiled text, each kept once. A name is found by its text as written: every
// occurrence of a text shares one QString, and texts that differ only in case share the QString
// of their lower-case form, so the nodes of the tree copy shared strings instead of allocating
// one each. Names are hashed with the program's own text hash (Qt's string hash is slow on
// short strings).

namespace VB {

class TNameTable {
public:
    struct TName {
        QString Text;  // as written
        QString Lower; // the lower-case form; the same string as Text when the two are equal
        // The entry of the lower-case form (this entry's own index when Text is lower case).
        int32_t LowerIndex = 0;
        uint32_t Hash = 0;
    };

    // The index of the entry of Text, added (with the entry of its lower-case form) when new.
    // Indices stay valid for the life of the table; references to entries until the next call.
    int32_t Intern(QStringView Text);

    const TName& operator[](int32_t Index) const { return FNames[static_cast<size_t>(Index)]; }
    int32_t Size() const { return static_cast<int32_t>(FNames.size()); }

    // Lower case of a name: ASCII letters directly, anything else by Unicode's rules.
    static QString LowerCase(QStringView Name);

private:
    static uint32_t HashOf(QStringView Text);
    // The entry of Text with Hash, or -1.
    int32_t Find(QStringView Text, uint32_t Hash) const;
    // Adds Text, which is not in the table yet, with the entry of its lower-case form
    // (-1: Text is lower case itself).
    int32_t Add(QString Text, uint32_t Hash, int32_t LowerIndex);
    void Grow();

    std::vector<TName> FNames;
    // Open addressing over FNames: an index into FNames, or -1 for a free slot. The size is a
    // power of two and at least twice the number of names.
    std::vector<int32_t> FSlots;
};

} // namespace VB
