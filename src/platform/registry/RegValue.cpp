/*
 * Converts between registry value bytes and plain values. Text is stored as UTF-16LE with a
 * two-byte NUL at its end, and numbers as little-endian bytes. Type numbers map to and from their
 * REG_ names through one table.
 */
#include "platform/registry/RegValue.h"

#include <QString>
#include <cstdio>
#include <strings.h>

// The two zero bytes end the text: "T" gives 54,00,00,00.
TRegValue TRegValue::FromString(const std::string& Text, uint32_t Type) {
    TRegValue value{Type, Utf8ToRegData(Text)};
    value.Data.push_back(0);
    value.Data.push_back(0);
    return value;
}

// Lowest byte first: 0x46F gives 6F,04,00,00.
TRegValue TRegValue::FromDWord(uint32_t Value) {
    return {REG_DWORD,
            {uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16), uint8_t(Value >> 24)}};
}

// Reads whole units up to the first NUL; an odd last byte is ignored.
std::string RegDataToUtf8(const std::vector<uint8_t>& Data) {
    std::u16string units;
    for (size_t i = 0; i + 1 < Data.size(); i += 2) {
        const char16_t unit = char16_t(Data[i] | (Data[i + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return QString::fromUtf16(units.data(), qsizetype(units.size())).toStdString();
}

std::vector<uint8_t> Utf8ToRegData(const std::string& Text) {
    const QString text = QString::fromStdString(Text);
    std::vector<uint8_t> data;
    data.reserve(size_t(text.size()) * 2);
    for (const QChar c : text) {
        data.push_back(uint8_t(c.unicode()));
        data.push_back(uint8_t(c.unicode() >> 8));
    }
    return data;
}

// Data shorter than 4 bytes leaves the high bytes zero, and bytes beyond 4 are ignored.
uint32_t RegDataToDWord(const std::vector<uint8_t>& Data) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && i < Data.size(); ++i)
        value |= uint32_t(Data[i]) << (8 * i);
    return value;
}

uint64_t RegDataToQWord(const std::vector<uint8_t>& Data) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8 && i < Data.size(); ++i)
        value |= uint64_t(Data[i]) << (8 * i);
    return value;
}

namespace {

struct TypeName {
    uint32_t Type;
    const char* Name;
};

constexpr TypeName TypeNames[] = {
    {REG_NONE, "REG_NONE"},     {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

} // namespace

// A type missing from the table prints as hex, e.g. 0x20 gives "REG_0x20". RegTypeFromName matches
// only names in the table, so such a name does not read back.
std::string RegTypeName(uint32_t Type) {
    for (const TypeName& entry : TypeNames)
        if (entry.Type == Type)
            return entry.Name;
    char text[24];
    std::snprintf(text, sizeof text, "REG_0x%x", Type);
    return text;
}

bool RegTypeFromName(const std::string& Name, uint32_t& Type) {
    for (const TypeName& entry : TypeNames)
        if (strcasecmp(entry.Name, Name.c_str()) == 0) {
            Type = entry.Type;
            return true;
        }
    return false;
}
