#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Registry value types, with the numbers of the Windows registry interface.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// A failed registry operation; the message names the value or key concerned.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A typed value as the registry stores it: text types hold UTF-16LE code units with their
// terminating NUL, a REG_DWORD holds four little-endian bytes. Data of any type is kept byte for
// byte, so values this program does not use survive a rewrite of their hive unchanged.
struct TRegValue {
    uint32_t Type = REG_NONE;
    std::vector<uint8_t> Data;

    bool operator==(const TRegValue&) const = default;

    // A REG_SZ (or, with Type, REG_EXPAND_SZ) of UTF-8 Text, stored with its terminating NUL.
    static TRegValue FromString(const std::string& Text, uint32_t Type = REG_SZ);
    static TRegValue FromDWord(uint32_t Value);
};

// The text of UTF-16LE Data up to its first NUL (or its end), as UTF-8; an odd last byte is
// ignored.
std::string RegDataToUtf8(const std::vector<uint8_t>& Data);
// UTF-8 Text as UTF-16LE code units, without a terminating NUL.
std::vector<uint8_t> Utf8ToRegData(const std::string& Text);
// The little-endian number in Data; requires Data.size() == 4 (or 8 for the 64-bit form).
uint32_t RegDataToDWord(const std::vector<uint8_t>& Data);
uint64_t RegDataToQWord(const std::vector<uint8_t>& Data);

// "REG_SZ", "REG_DWORD", ... for the known types, "REG_0x<hex>" for others; and back (case
// insensitive), false for a name that is not one of the known ones.
std::string RegTypeName(uint32_t Type);
bool RegTypeFromName(const std::string& Name, uint32_t& Type);
