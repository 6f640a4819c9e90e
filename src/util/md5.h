#pragma once

#include <string>
#include <string_view>

// MD5 message digests (RFC 1321) as key texts: 32 lower-case hexadecimal digits, two per digest
// byte, high nibble first. The input is a byte string and may hold any byte, zeros included.
class TMD5 {
public:
    std::string CreateKey(std::string_view Str) const;
    // True when the key of Str equals Key exactly (letter case counts).
    bool CreateAndCompareKey(std::string_view Str, std::string_view Key) const;
};
