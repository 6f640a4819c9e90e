#include "intake/QVFormEncoding.h"

#include <QStringDecoder>
#include <string>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsUtf8Name(std::string_view Charset) {
    return Charset.empty() || SameText(Charset, "utf-8") || SameText(Charset, "utf8");
}

std::string DecodeCharset(const std::string& Bytes, std::string_view Charset) {
    // Stateless: an incomplete sequence at the end is decoded as a replacement character, not
    // kept back for input that never comes.
    constexpr auto flags = QStringConverter::Flag::Default | QStringConverter::Flag::Stateless;
    const std::string name(Charset);
    QStringDecoder decoder(IsUtf8Name(Charset) ? "UTF-8" : name.c_str(), flags);
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringConverter::Utf8, flags);
    }
    QString text =
        decoder.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

bool IsPlainAscii(const std::string& Bytes) {
    for (char c : Bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string FormDecode(std::string_view Text, std::string_view Charset) {
    std::string bytes;
    bytes.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        char c = Text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < Text.size() && HexValue(Text[i + 1]) >= 0 &&
                   HexValue(Text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(Text[i + 1]) * 16 + HexValue(Text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    if (IsUtf8Name(Charset) && IsPlainAscii(bytes)) {
        return bytes;
    }
    return DecodeCharset(bytes, Charset);
}

std::string FormEncode(std::string_view Text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(Text.size() * 3);
    for (char c : Text) {
        auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        }
    }
    return encoded;
}

TNameValueList ParseRequestParams(std::string_view Body, std::string_view Query,
                                  std::string_view Charset) {
    TNameValueList params;
    for (std::string_view part : {Body, Query}) {
        size_t start = 0;
        while (start <= part.size()) {
            size_t end = part.find('&', start);
            if (end == std::string_view::npos) {
                end = part.size();
            }
            if (end > start) {
                params.Add(FormDecode(part.substr(start, end - start), Charset));
            }
            start = end + 1;
        }
    }
    return params;
}
