#pragma once

#include <QStringView>
#include <cstdint>
#include <cstring>

// A hash of a text's UTF-16 code units, taken four units a step, for the program's own hash
// tables of short texts (script names, dictionary keys): Qt's string hash costs far more than
// a lookup on such texts on some processors. Seed mixes other parts of a key into the hash.
// Inline: it sits in the compiler's and the dictionary's innermost loops.
inline uint64_t HashText(QStringView Text, uint64_t Seed = 0) {
    constexpr uint64_t Start = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t Multiplier = 0xBF58476D1CE4E5B9ull;
    // Multiplies A by the multiplier to 128 bits and folds the halves together: every bit of
    // the inputs reaches the low bits, which choose a table's bucket.
    const auto fold = [](uint64_t A) {
        const unsigned __int128 product = static_cast<unsigned __int128>(A) * Multiplier;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    };
    const char16_t* units = Text.utf16();
    size_t left = static_cast<size_t>(Text.size());
    uint64_t hash = fold(Seed ^ Start ^ left);
    for (; left >= 4; left -= 4, units += 4) {
        uint64_t chunk;
        std::memcpy(&chunk, units, sizeof(chunk));
        hash = fold(hash ^ chunk);
    }
    if (left > 0) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, units, left * sizeof(char16_t));
        hash = fold(hash ^ chunk);
    }
    return hash;
}
