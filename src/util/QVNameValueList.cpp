#include "util/QVNameValueList.h"

#include <QString>
#include <algorithm>

namespace {

bool IsAscii(std::string_view Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool SameText(std::string_view A, std::string_view B) {
    if (IsAscii(A) && IsAscii(B)) {
        return A.size() == B.size() &&
               std::equal(A.begin(), A.end(), B.begin(),
                          [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    }
    return QString::fromUtf8(A.data(), static_cast<qsizetype>(A.size()))
               .compare(QString::fromUtf8(B.data(), static_cast<qsizetype>(B.size())),
                        Qt::CaseInsensitive) == 0;
}

std::string_view TNameValueList::Name(int Index) const {
    std::string_view item = FItems[Index];
    auto eq = item.find('=');
    return eq == std::string_view::npos ? std::string_view() : item.substr(0, eq);
}

std::string_view TNameValueList::ValueFromIndex(int Index) const {
    std::string_view item = FItems[Index];
    auto eq = item.find('=');
    return eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
}

int TNameValueList::IndexOfName(std::string_view Name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string_view item = FItems[i];
        auto eq = item.find('=');
        if (eq != std::string_view::npos && SameText(item.substr(0, eq), Name)) {
            return i;
        }
    }
    return -1;
}

std::string TNameValueList::Values(std::string_view Name) const {
    int index = IndexOfName(Name);
    return index < 0 ? std::string() : std::string(ValueFromIndex(index));
}
