/*
 * Converts between the bytes of an export file and a TRegDocument. ParseRegText decodes the bytes
 * to UTF-8 and splits them into lines without their CR. TParser then checks the header line, reads
 * key headers and value lines, and gives each comment line to the next header or value.
 * FormatRegText writes the header, then each section with its comments and entries, then the
 * trailing comments. For each value it picks the quoted, dword or hex form that reads back to the
 * same type and bytes.
 */
#include "platform/registry/RegFormat.h"

#include <QString>
#include <QStringDecoder>
#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

constexpr const char* Header = "Windows Registry Editor Version 5.00";

// The bytes of a file as UTF-8 text without a byte-order mark.
std::string DecodeToUtf8(const std::string& Bytes) {
    // A leading FF FE pair marks UTF-16LE. The pair is skipped, and the rest must be whole 16-bit
    // units that decode without error before being re-encoded as UTF-8.
    if (Bytes.size() >= 2 && uint8_t(Bytes[0]) == 0xFF && uint8_t(Bytes[1]) == 0xFE) {
        if (Bytes.size() % 2 != 0)
            throw ERegFormatError("UTF-16 text with an odd number of bytes");
        QStringDecoder check(QStringDecoder::Utf16LE);
        const QString text = check(QByteArrayView(Bytes.data() + 2, qsizetype(Bytes.size() - 2)));
        if (check.hasError())
            throw ERegFormatError("text that is not valid UTF-16");
        return text.toStdString();
    }
    // For UTF-8 input only the mark is removed. The decoder below runs just to check validity and
    // its result is thrown away, so valid text is returned with its exact bytes.
    std::string text = Bytes;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    QStringDecoder check(QStringDecoder::Utf8);
    (void)QString(check(QByteArrayView(text.data(), qsizetype(text.size()))));
    if (check.hasError())
        throw ERegFormatError("text that is neither UTF-8 nor UTF-16 with a byte-order mark");
    return text;
}

// A final LF adds no empty last line, because the loop stops at the end of the text: "a\r\nb\n"
// gives "a" and "b". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find('\n', start);
        if (end == std::string::npos)
            end = Text.size();
        std::string line = Text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& Text) {
    size_t first = 0, last = Text.size();
    while (first < last && IsBlank(Text[first]))
        ++first;
    while (last > first && IsBlank(Text[last - 1]))
        --last;
    return Text.substr(first, last - first);
}

// Compares the n characters at Pos without regard to case, so "DWORD:" and "dword:" both match.
bool StartsWithNoCase(const std::string& Text, size_t Pos, const char* Prefix) {
    const size_t n = std::char_traits<char>::length(Prefix);
    return Text.size() - Pos >= n && strncasecmp(Text.c_str() + Pos, Prefix, n) == 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at Text[Pos] == '"', with the escapes \\ and \"; a backslash
// before any other character stands for itself. Pos ends after the closing quote.
bool ReadQuoted(const std::string& Text, size_t& Pos, std::string& Out) {
    Out.clear();
    for (size_t i = Pos + 1; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '"') {
            Pos = i + 1;
            return true;
        }
        // Only a backslash before a backslash or a quote is consumed, so the quoted text a\"b\c
        // (between its quotes) yields a"b\c. Without a closing quote the result is false and Pos
        // is left unchanged.
        if (c == '\\' && i + 1 < Text.size() && (Text[i + 1] == '\\' || Text[i + 1] == '"'))
            ++i;
        Out.push_back(Text[i]);
    }
    return false;
}

bool OnlyBlanksFrom(const std::string& Text, size_t Pos) {
    for (size_t i = Pos; i < Text.size(); ++i)
        if (!IsBlank(Text[i]))
            return false;
    return true;
}

// Comma-separated bytes of one or two hex digits each; blanks around them are allowed, and so is
// an empty list.
bool ReadHexBytes(const std::string& Text, std::vector<uint8_t>& Out) {
    Out.clear();
    const std::string list = Trim(Text);
    if (list.empty())
        return true;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        const std::string item = Trim(
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // An empty item, as in "01,,02" or the trailing comma of "01,", fails, and so does one of
        // three or more digits. The list "a, 0F" gives 0A and 0F.
        if (item.empty() || item.size() > 2)
            return false;
        int value = 0;
        for (char c : item) {
            const int digit = HexDigit(c);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        Out.push_back(uint8_t(value));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Parse walks FLines once. ParseValueLine takes the index by reference because hex continuation
// lines move it forward.
class TParser {
public:
    explicit TParser(std::vector<std::string> Lines)
        : FLines(std::move(Lines)) {}

    TRegDocument Parse() {
        TRegDocument document;
        size_t i = 0;
        // Leading blank lines are skipped, so a text of nothing but blanks returns an empty
        // document without needing the header.
        while (i < FLines.size() && Trim(FLines[i]).empty())
            ++i;
        if (i == FLines.size())
            return document;
        if (Trim(FLines[i]) != Header)
            Fail(i, "the first line is not \"" + std::string(Header) + "\"");
        // Comment lines, trimmed and with their ';', gather here until the next header or value
        // claims them. Any left at the end become the document's trailing comments.
        std::vector<std::string> comments;
        for (++i; i < FLines.size(); ++i) {
            const std::string line = Trim(FLines[i]);
            if (line.empty())
                continue;
            if (line[0] == ';') {
                comments.push_back(line);
            } else if (line[0] == '[') {
                document.Sections.push_back(ParseHeader(i, line));
                document.Sections.back().Comments = std::move(comments);
                comments.clear();
            } else {
                if (document.Sections.empty())
                    Fail(i, "a value before the first key");
                TRegSection& section = document.Sections.back();
                // The value line is parsed before the Delete check, so a malformed line reports
                // its own error first. Because i may have moved past continuation lines, the
                // loop's ++i resumes after them.
                TRegEntry entry = ParseValueLine(i);
                if (section.Delete)
                    Fail(i, "a value under a key that is being deleted");
                entry.Comments = std::move(comments);
                comments.clear();
                section.Entries.push_back(std::move(entry));
            }
        }
        document.TrailingComments = std::move(comments);
        return document;
    }

private:
    std::vector<std::string> FLines;

    // Index is a 0-based position in the decoded lines; messages show it 1-based.
    [[noreturn]] static void Fail(size_t Index, const std::string& What) {
        throw ERegFormatError("line " + std::to_string(Index + 1) + ": " + What);
    }

    // Line is trimmed and starts with '['. "[-HKEY_X\Y]" gives Path "HKEY_X\Y" with Delete set,
    // while "[]" and "[-]" fail. The path itself is neither split nor checked here.
    static TRegSection ParseHeader(size_t Index, const std::string& Line) {
        if (Line.back() != ']')
            Fail(Index, "a key header without its closing ']'");
        TRegSection section;
        std::string path = Line.substr(1, Line.size() - 2);
        if (!path.empty() && path[0] == '-') {
            section.Delete = true;
            path.erase(0, 1);
        }
        if (path.empty())
            Fail(Index, "a key header without a key");
        section.Path = path;
        return section;
    }

    // Parses the value line at Index; hex data may go on over following lines, each but the last
    // ending in a backslash, and Index then ends at the last of them.
    TRegEntry ParseValueLine(size_t& Index) {
        const std::string line = Trim(FLines[Index]);
        TRegEntry entry;
        size_t pos = 0;
        // '@' stands for the default value, which keeps the empty Name.
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            if (!ReadQuoted(line, pos, entry.Name))
                Fail(Index, "a value name without its closing quote");
        } else {
            Fail(Index, "neither a key, a value nor a comment");
        }
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos == line.size() || line[pos] != '=')
            Fail(Index, "a value name without '='");
        ++pos;
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;

        // "=-" followed only by blanks means deletion, so Value stays empty.
        if (pos < line.size() && line[pos] == '-' && OnlyBlanksFrom(line, pos + 1))
            return entry;
        if (pos < line.size() && line[pos] == '"') {
            std::string text;
            if (!ReadQuoted(line, pos, text) || !OnlyBlanksFrom(line, pos))
                Fail(Index, "a text value that is not one quoted text");
            entry.Value = TRegValue::FromString(text);
            return entry;
        }
        // "dword:0000046f" gives 0x46F = 1135. The limit of 8 digits keeps the value inside 32
        // bits.
        if (StartsWithNoCase(line, pos, "dword:")) {
            const std::string digits = Trim(line.substr(pos + 6));
            uint32_t value = 0;
            if (digits.empty() || digits.size() > 8)
                Fail(Index, "a dword that is not 1 to 8 hex digits");
            for (char c : digits) {
                const int digit = HexDigit(c);
                if (digit < 0)
                    Fail(Index, "a dword that is not 1 to 8 hex digits");
                value = value * 16 + uint32_t(digit);
            }
            entry.Value = TRegValue::FromDWord(value);
            return entry;
        }
        // "hex:" is REG_BINARY, and "hex(2):" takes its type from the hex digits in the
        // parentheses, here 2. Each line that ends in a backslash loses it and is joined with the
        // trimmed next line, so "hex:01,\" followed by "  02" reads as "01,02".
        if (StartsWithNoCase(line, pos, "hex")) {
            TRegValue value{REG_BINARY, {}};
            pos += 3;
            if (pos < line.size() && line[pos] == '(') {
                const size_t close = line.find(')', pos);
                const std::string digits =
                    close == std::string::npos ? "" : line.substr(pos + 1, close - pos - 1);
                if (digits.empty() || digits.size() > 8)
                    Fail(Index, "a hex type that is not 1 to 8 hex digits");
                value.Type = 0;
                for (char c : digits) {
                    const int digit = HexDigit(c);
                    if (digit < 0)
                        Fail(Index, "a hex type that is not 1 to 8 hex digits");
                    value.Type = value.Type * 16 + uint32_t(digit);
                }
                pos = close + 1;
            }
            if (pos == line.size() || line[pos] != ':')
                Fail(Index, "hex data without ':'");
            std::string bytes = line.substr(pos + 1);
            while (!bytes.empty() && bytes.back() == '\\') {
                bytes.pop_back();
                // Index moves forward here so that the caller resumes after the last continuation
                // line. Later errors report that last line.
                if (++Index == FLines.size())
                    Fail(Index - 1, "hex data that goes on past the end of the text");
                bytes += Trim(FLines[Index]);
            }
            if (!ReadHexBytes(bytes, value.Data))
                Fail(Index, "hex data that is not a list of bytes");
            entry.Value = std::move(value);
            return entry;
        }
        Fail(Index, "value data of no known form");
    }
};

// Escapes only backslash and quote, the two escapes ReadQuoted undoes: C:\Rules becomes
// "C:\\Rules".
std::string Quote(const std::string& Text) {
    std::string out = "\"";
    for (char c : Text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Whether a REG_SZ can be written as a quoted text and read back to the same bytes: UTF-16 with
// exactly one NUL, at its end, and no line break.
bool IsPlainText(const TRegValue& Value) {
    const auto& data = Value.Data;
    if (Value.Type != REG_SZ || data.size() < 2 || data.size() % 2 != 0)
        return false;
    // Every unit except the last is checked (i + 2 < size), so an embedded NUL, CR or LF sends the
    // value to hex form. The final comparison also rejects data whose conversion to UTF-8 and back
    // changes any byte.
    for (size_t i = 0; i + 2 < data.size(); i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit == 0 || unit == '\r' || unit == '\n')
            return false;
    }
    if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0)
        return false;
    return TRegValue::FromString(RegDataToUtf8(data)) == Value;
}

std::string FormatData(const TRegValue& Value) {
    char text[32];
    if (IsPlainText(Value))
        return Quote(RegDataToUtf8(Value.Data));
    // A 4-byte REG_DWORD prints as eight lowercase digits: 1135 gives dword:0000046f. Any other
    // size falls through to hex, so no byte is lost.
    if (Value.Type == REG_DWORD && Value.Data.size() == 4) {
        std::snprintf(text, sizeof text, "dword:%08x", RegDataToDWord(Value.Data));
        return text;
    }
    std::string out;
    // Other types write their number in lowercase hex without padding, such as hex(2):. Empty data
    // gives a bare "hex:", which ReadHexBytes reads back as an empty list.
    if (Value.Type == REG_BINARY) {
        out = "hex:";
    } else {
        std::snprintf(text, sizeof text, "hex(%x):", Value.Type);
        out = text;
    }
    for (size_t i = 0; i < Value.Data.size(); ++i) {
        std::snprintf(text, sizeof text, i == 0 ? "%02x" : ",%02x", Value.Data[i]);
        out += text;
    }
    return out;
}

void AppendComments(std::string& Out, const std::vector<std::string>& Comments) {
    for (const std::string& comment : Comments)
        Out += comment + "\n";
}

} // namespace

TRegDocument ParseRegText(const std::string& Bytes) {
    return TParser(SplitLines(DecodeToUtf8(Bytes))).Parse();
}

// Every section is followed by a blank line. A value with an empty Name is written as "@", so it
// reads back as the default value. A deleting section's entries are written as given, but
// ParseRegText rejects values under a deleting key.
std::string FormatRegText(const TRegDocument& Document) {
    std::string out = std::string(Header) + "\n\n";
    for (const TRegSection& section : Document.Sections) {
        AppendComments(out, section.Comments);
        out += (section.Delete ? "[-" : "[") + section.Path + "]\n";
        for (const TRegEntry& entry : section.Entries) {
            AppendComments(out, entry.Comments);
            out += entry.Name.empty() ? "@" : Quote(entry.Name);
            out += "=" + (entry.Value ? FormatData(*entry.Value) : std::string("-")) + "\n";
        }
        out += "\n";
    }
    AppendComments(out, Document.TrailingComments);
    return out;
}
