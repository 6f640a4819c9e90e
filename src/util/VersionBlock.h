#pragma once

#include <cstdint>

// The version block that the build embeds in the executable: a marker followed by the fixed file
// information of a version resource (signature, structure version and the four 16-bit parts of
// the file version in two 32-bit words), in the host's byte order.
struct TVersionBlock {
    char Marker[16];
    uint32_t Signature;
    uint32_t StrucVersion;
    uint32_t FileVersionMS; // major << 16 | minor
    uint32_t FileVersionLS; // release << 16 | build
};

inline constexpr char kVersionBlockMarker[16] = {'Q', 'V', 'S', 'P', '-', 'V', 'E', 'R',
                                                 'S', 'I', 'O', 'N', '-', 'B', 'L', 'K'};
inline constexpr uint32_t kVersionBlockSignature = 0xFEEF04BD;

constexpr TVersionBlock MakeVersionBlock(uint16_t Major, uint16_t Minor, uint16_t Release,
                                         uint16_t Build) {
    TVersionBlock block{};
    for (int i = 0; i < 16; ++i) {
        block.Marker[i] = kVersionBlockMarker[i];
    }
    block.Signature = kVersionBlockSignature;
    block.StrucVersion = 0x00010000;
    block.FileVersionMS = uint32_t(Major) << 16 | Minor;
    block.FileVersionLS = uint32_t(Release) << 16 | Build;
    return block;
}
