#include "util/md5.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <string>

namespace {

struct Case {
    const char* input;
    const char* key;
};

class Rfc1321Suite : public ::testing::TestWithParam<Case> {};

TEST_P(Rfc1321Suite, GivesTheDigestInLowerCaseHex) {
    EXPECT_EQ(TMD5().CreateKey(GetParam().input), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Rfc1321Suite,
    ::testing::Values(
        Case{"", "d41d8cd98f00b204e9800998ecf8427e"}, Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
             "d174ab98d277d9f5a5611c2c9f419d9f"},
        Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
             "57edf4a22be3c955ac49da2e2107b67a"}));

std::string IndependentKey(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

TEST(TMD5, MatchesAnIndependentDigestAtThePaddingEdgesAndWithZeroBytes) {
    for (size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 100000}) {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<char>((i * 131 + 7) % 256); // every byte value, zeros included
        }
        EXPECT_EQ(TMD5().CreateKey(bytes), IndependentKey(bytes)) << "length " << length;
        const std::string zeros(length, '\0');
        EXPECT_EQ(TMD5().CreateKey(zeros), IndependentKey(zeros)) << "zeros, length " << length;
    }
}

TEST(TMD5, CompareIsExactAndCaseSensitive) {
    const TMD5 md5;
    EXPECT_TRUE(md5.CreateAndCompareKey("abc", "900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_FALSE(md5.CreateAndCompareKey("abc", "900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(md5.CreateAndCompareKey("abc", "900150983cd24fb0d6963f7d28e17f7"));
    EXPECT_FALSE(md5.CreateAndCompareKey("abc", "900150983cd24fb0d6963f7d28e17f72 "));
}

} // namespace
