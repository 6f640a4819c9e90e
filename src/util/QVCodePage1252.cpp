#include "util/QVCodePage1252.h"

#include <array>

namespace {

// The characters of the bytes 0x80 to 0x9F; the undefined ones keep their own values.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString DecodeWindows1252(const QByteArray& Bytes) {
    QString text;
    text.reserve(Bytes.size());
    for (const char c : Bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(byte >= 0x80 && byte <= 0x9F ? QChar(HighControls[byte - 0x80]) : QChar(byte));
    }
    return text;
}

std::optional<QByteArray> EncodeWindows1252(const QString& Text) {
    QByteArray bytes;
    bytes.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t code = c.unicode();
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            bytes.append(static_cast<char>(code));
            continue;
        }
        int found = -1;
        for (size_t i = 0; i < HighControls.size(); ++i) {
            if (HighControls[i] == code) {
                found = int(i);
                break;
            }
        }
        if (found < 0) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(0x80 + found));
    }
    return bytes;
}
