#include "intake/QVDelimitedList.h"

namespace {

constexpr char Delimiter = ';';

// Reads the quoted item that starts at Pos (on its opening quote); leaves Pos after the closing
// quote, or at the end of the text when the quote is not closed.
std::string ReadQuotedItem(std::string_view Text, size_t& Pos, char QuoteChar) {
    std::string item;
    ++Pos;
    while (Pos < Text.size()) {
        char c = Text[Pos];
        if (c == QuoteChar) {
            if (Pos + 1 < Text.size() && Text[Pos + 1] == QuoteChar) {
                item += QuoteChar;
                Pos += 2;
                continue;
            }
            ++Pos;
            break;
        }
        item += c;
        ++Pos;
    }
    return item;
}

} // namespace

TNameValueList ReadDelimitedList(std::string_view Text, char QuoteChar) {
    TNameValueList list;
    size_t pos = 0;
    while (pos < Text.size()) {
        if (Text[pos] == QuoteChar) {
            list.Add(ReadQuotedItem(Text, pos, QuoteChar));
        } else {
            size_t end = Text.find(Delimiter, pos);
            if (end == std::string_view::npos) {
                end = Text.size();
            }
            list.Add(std::string(Text.substr(pos, end - pos)));
            pos = end;
        }
        if (pos < Text.size() && Text[pos] == Delimiter) {
            ++pos;
            if (pos == Text.size()) {
                list.Add(std::string());
            }
        }
    }
    return list;
}

std::string WriteDelimitedList(const TNameValueList& Items, char QuoteChar) {
    std::string text;
    for (int i = 0; i < Items.Count(); ++i) {
        const std::string& item = Items[i];
        if (i > 0) {
            text += Delimiter;
        }
        bool quote = item.find(Delimiter) != std::string::npos ||
                     (!item.empty() && item.front() == QuoteChar) ||
                     (item.empty() && Items.Count() == 1);
        if (!quote) {
            text += item;
            continue;
        }
        text += QuoteChar;
        for (char c : item) {
            text += c;
            if (c == QuoteChar) {
                text += QuoteChar;
            }
        }
        text += QuoteChar;
    }
    return text;
}
