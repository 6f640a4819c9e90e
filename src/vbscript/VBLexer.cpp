/*
 * Turns script source text into a token list, and parses the text of date literals. TLexer walks
 * the source once: it skips blanks, comments and line continuations, then reads one token at a
 * time, stamping each with its line and 1-based column. Names are interned into the list's name
 * table and numbers, strings and dates are added to its literal table, with each token pointing at
 * its entry through Index. Keyword lookups are cached per name-table entry in FWords. Any lexical
 * error throws EVBError carrying the line and column. ReadDate hands the text between '#' signs to
 * ParseDateText, which is also reachable from outside.
 */
#include "vbscript/VBLexer.h"

#include "platform/automation/OleDate.h"
#include "vbscript/VBErrors.h"

#include <QDate>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <vector>

namespace VB {

namespace {

struct TKeywordEntry {
    const char* Word;
    EKeyword Kw;
};

// Every Word must be lower case and start with an ASCII letter a to z, because KeywordOf files
// each entry under Word[0] - 'a'.
const TKeywordEntry KeywordTable[] = {
    {"and", KwAnd},
    {"byref", KwByRef},
    {"byval", KwByVal},
    {"call", KwCall},
    {"case", KwCase},
    {"class", KwClass},
    {"const", KwConst},
    {"default", KwDefault},
    {"dim", KwDim},
    {"do", KwDo},
    {"each", KwEach},
    {"else", KwElse},
    {"elseif", KwElseIf},
    {"empty", KwEmpty},
    {"end", KwEnd},
    {"eqv", KwEqv},
    {"erase", KwErase},
    {"error", KwError},
    {"exit", KwExit},
    {"explicit", KwExplicit},
    {"false", KwFalse},
    {"for", KwFor},
    {"function", KwFunction},
    {"get", KwGet},
    {"goto", KwGoto},
    {"if", KwIf},
    {"imp", KwImp},
    {"in", KwIn},
    {"is", KwIs},
    {"let", KwLet},
    {"loop", KwLoop},
    {"me", KwMe},
    {"mod", KwMod},
    {"new", KwNew},
    {"next", KwNext},
    {"not", KwNot},
    {"nothing", KwNothing},
    {"null", KwNull},
    {"on", KwOn},
    {"option", KwOption},
    {"or", KwOr},
    {"preserve", KwPreserve},
    {"private", KwPrivate},
    {"property", KwProperty},
    {"public", KwPublic},
    {"redim", KwReDim},
    {"resume", KwResume},
    {"select", KwSelect},
    {"set", KwSet},
    {"step", KwStep},
    {"stop", KwStop},
    {"sub", KwSub},
    {"then", KwThen},
    {"to", KwTo},
    {"true", KwTrue},
    {"until", KwUntil},
    {"wend", KwWend},
    {"while", KwWhile},
    {"with", KwWith},
    {"xor", KwXor},
};

// The keyword a lower-case name is, found among the keywords of its first letter.
EKeyword KeywordOf(const QString& Lower) {
    // The 26 per-letter buckets are built once, on the first call, from KeywordTable.
    static const auto buckets = [] {
        std::array<std::vector<TKeywordEntry>, 26> byLetter;
        for (const TKeywordEntry& entry : KeywordTable) {
            byLetter[static_cast<size_t>(entry.Word[0] - 'a')].push_back(entry);
        }
        return byLetter;
    }();
    // Quick rejection: the longest keywords ("explicit", "function", "preserve", "property") have
    // 8 letters, so a longer name can never match. A keyword longer than that would also need this
    // bound raised.
    if (Lower.isEmpty() || Lower[0].unicode() < u'a' || Lower[0].unicode() > u'z' ||
        Lower.size() > 8) {
        return KwNone;
    }
    // A linear search within one bucket. For example, "end" is compared against the e-words in
    // table order: each, else, elseif, empty, end.
    for (const TKeywordEntry& entry : buckets[static_cast<size_t>(Lower[0].unicode() - u'a')]) {
        if (Lower == QLatin1StringView(entry.Word)) {
            return entry.Kw;
        }
    }
    return KwNone;
}

bool IsAsciiLetter(char16_t C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}
bool IsAsciiDigit(QChar C) {
    return C.unicode() >= u'0' && C.unicode() <= u'9';
}
// '_' cannot start a name. A leading '_' is either a line continuation in SkipBlanks or an invalid
// character in ReadOperator.
bool IsNameStart(QChar C) {
    return IsAsciiLetter(C.unicode()) || (C.unicode() >= 0x80 && C.isLetter());
}
bool IsNameChar(QChar C) {
    const char16_t c = C.unicode();
    return IsAsciiLetter(c) || IsAsciiDigit(C) || c == u'_' || (c >= 0x80 && C.isLetterOrNumber());
}
// The lexer is used once. FSrc refers to the caller's string, so the source must outlive it, and
// Run moves FOut out when it returns.
class TLexer {
public:
    explicit TLexer(const QString& Source)
        : FSrc(Source) {}

    TTokenList Run() {
        std::vector<TToken>& tokens = FOut.Tokens;
        // Assumes roughly one token per four characters; the +2 leaves room for the End token even
        // when the source is tiny.
        tokens.reserve(static_cast<size_t>(FSrc.size() / 4 + 2));
        while (true) {
            SkipBlanks();
            TToken token;
            token.Line = FLine;
            token.Column = Column();
            // Every list ends with exactly one End token.
            if (FPos >= FSrc.size()) {
                token.Kind = ETok::End;
                tokens.push_back(token);
                return std::move(FOut);
            }
            const QChar c = FSrc[FPos];
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                NewLine();
                token.Kind = ETok::NewLine;
                // Runs of line breaks collapse into a single NewLine token. A comment stops short
                // of its line break, so a line holding only a comment adds nothing beyond that one
                // NewLine.
                if (tokens.empty() || tokens.back().Kind != ETok::NewLine) {
                    tokens.push_back(token);
                }
                continue;
            }
            if (c == QLatin1Char('\'')) {
                SkipToLineEnd();
                continue;
            }
            if (IsNameStart(c)) {
                // A "Rem" name token is dropped, and the rest of the line is skipped like a quote
                // comment.
                if (ReadName(token)) {
                    SkipToLineEnd(); // a Rem comment
                    continue;
                }
            } else if (c == QLatin1Char('[')) {
                ReadBracketName(token);
            } else if (IsAsciiDigit(c) || (c == QLatin1Char('.') && FPos + 1 < FSrc.size() &&
                                           IsAsciiDigit(FSrc[FPos + 1]) && !MemberDot(tokens))) {
                ReadNumber(token);
            } else if (c == QLatin1Char('"')) {
                ReadString(token);
            } else if (c == QLatin1Char('#')) {
                ReadDate(token);
            } else if (c == QLatin1Char('&') && RadixAhead(tokens)) {
                ReadRadix(token);
            } else if (c == QLatin1Char('.')) {
                token.Kind = MemberDot(tokens) ? ETok::Dot : ETok::LeadingDot;
                ++FPos;
            } else {
                ReadOperator(token);
            }
            tokens.push_back(token);
        }
    }

private:
    // What the lexer knows of a name, found once per entry of the name table.
    struct TWordInfo {
        EKeyword Kw = KwNone;
        bool IsRem = false; // "Rem" begins a comment
    };

    // Extends FWords to cover every name interned so far, so each table entry is classified by
    // KeywordOf only once. Index must be an entry of FOut.Names.
    const TWordInfo& WordOf(int32_t Index) {
        for (auto n = static_cast<int32_t>(FWords.size()); n < FOut.Names.Size(); ++n) {
            const QString& lower = FOut.Names[n].Lower;
            FWords.push_back({KeywordOf(lower), lower == QLatin1String("rem")});
        }
        return FWords[static_cast<size_t>(Index)];
    }

    int32_t AddLiteral(Variant Value) {
        FOut.Literals.push_back(std::move(Value));
        return static_cast<int32_t>(FOut.Literals.size() - 1);
    }

    // 1-based: the first character of a line is column 1.
    int32_t Column() const { return static_cast<int32_t>(FPos - FLineStart) + 1; }

    [[noreturn]] void Fail(int32_t Number, int32_t Line, int32_t Col) const {
        EVBError error(Number);
        error.Line = Line;
        error.Column = Col;
        throw error;
    }

    // Whether the '.' at FPos follows a name or a closing parenthesis or bracket directly, with
    // no blank between: the member of what precedes it. Any other '.' starts a number or names
    // a member of the With object ("Echo .Name", "NpS .5").
    bool MemberDot(const std::vector<TToken>& Tokens) const {
        // The FPos == 0 test also keeps FSrc[FPos - 1] in range.
        if (Tokens.empty() || FPos == 0) {
            return false;
        }
        const QChar before = FSrc[FPos - 1];
        const ETok last = Tokens.back().Kind;
        return (last == ETok::Name || last == ETok::RParen) &&
               (IsNameChar(before) || before == QLatin1Char(')') || before == QLatin1Char(']'));
    }
    // A value may start at the current token: a '&' there begins a hexadecimal or octal literal
    // rather than a concatenation.
    static bool OperandExpected(const std::vector<TToken>& Tokens) {
        if (Tokens.empty()) {
            return true;
        }
        const TToken& last = Tokens.back();
        // After a plain name, a value keyword, ')' or a literal, an operator must come next, so "x
        // &17" concatenates x and 17. After "=", "(" or an operator keyword, "&17" is read as an
        // octal literal.
        return !(
            (last.Kind == ETok::Name &&
             (last.Kw == KwNone || last.Kw == KwTrue || last.Kw == KwFalse || last.Kw == KwEmpty ||
              last.Kw == KwNull || last.Kw == KwNothing || last.Kw == KwMe)) ||
            last.Kind == ETok::RParen || last.Kind == ETok::Literal);
    }
    static bool IsHexDigit(QChar C) {
        const char16_t c = C.unicode();
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    static bool IsOctalDigit(QChar C) { return C.unicode() >= u'0' && C.unicode() <= u'7'; }
    // Whether the '&' at FPos begins a literal: "&h" and a hexadecimal digit ("&hFF", where
    // "&hi" is the concatenation of hi), "&o" and an octal digit, or, where a value is
    // expected, an octal digit ("&17").
    bool RadixAhead(const std::vector<TToken>& Tokens) const {
        // RadixAhead needs at least the character after '&'; "after" is a null QChar at the end of
        // the source and matches no digit.
        if (FPos + 1 >= FSrc.size()) {
            return false;
        }
        const QChar next = FSrc[FPos + 1].toLower();
        const QChar after = FPos + 2 < FSrc.size() ? FSrc[FPos + 2] : QChar();
        if (next == QLatin1Char('h')) {
            return IsHexDigit(after);
        }
        if (next == QLatin1Char('o')) {
            return IsOctalDigit(after);
        }
        return IsOctalDigit(next) && OperandExpected(Tokens);
    }

    // Must be called with FPos on '\r' or '\n'. "\r\n" counts as one break, and a lone '\r' or
    // '\n' counts as one too.
    void NewLine() {
        if (FSrc[FPos] == QLatin1Char('\r') && FPos + 1 < FSrc.size() &&
            FSrc[FPos + 1] == QLatin1Char('\n')) {
            ++FPos;
        }
        ++FPos;
        ++FLine;
        FLineStart = FPos;
    }

    // Stops at the line break without consuming it, so Run still emits the NewLine for that line.
    void SkipToLineEnd() {
        while (FPos < FSrc.size() && FSrc[FPos] != QLatin1Char('\r') &&
               FSrc[FPos] != QLatin1Char('\n')) {
            ++FPos;
        }
    }

    // Spaces, tabs and line continuations ('_' at the end of a line).
    void SkipBlanks() {
        while (FPos < FSrc.size()) {
            const QChar c = FSrc[FPos];
            // A no-break space and a byte order mark count as blanks too.
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0) ||
                c == QChar(0xFEFF)) {
                ++FPos;
                continue;
            }
            // A '_' followed only by spaces or tabs up to a line break, or up to the end of the
            // source, joins the next line onto this one. The line count advances, but no NewLine
            // token is produced. Any other '_' is left for Run, where ReadOperator rejects it.
            if (c == QLatin1Char('_')) {
                qsizetype p = FPos + 1;
                while (p < FSrc.size() &&
                       (FSrc[p] == QLatin1Char(' ') || FSrc[p] == QLatin1Char('\t'))) {
                    ++p;
                }
                if (p >= FSrc.size() || FSrc[p] == QLatin1Char('\r') ||
                    FSrc[p] == QLatin1Char('\n')) {
                    FPos = p;
                    if (FPos < FSrc.size()) {
                        NewLine();
                    }
                    continue;
                }
            }
            return;
        }
    }

    // Reads a name or keyword; true when it is "Rem", which begins a comment.
    bool ReadName(TToken& Token) {
        // Run calls ReadName only when FPos is on a name start, so the name has at least one
        // character.
        const qsizetype start = FPos;
        while (FPos < FSrc.size() && IsNameChar(FSrc[FPos])) {
            ++FPos;
        }
        Token.Kind = ETok::Name;
        Token.Index = FOut.Names.Intern(QStringView(FSrc).mid(start, FPos - start));
        const TWordInfo& word = WordOf(Token.Index);
        Token.Kw = word.Kw;
        return word.IsRem;
    }

    void ReadBracketName(TToken& Token) {
        // The text between the brackets is taken as written, including an empty "[]". WordOf is
        // not consulted, so this code does not match a bracketed name against the keywords.
        const qsizetype start = ++FPos;
        while (FPos < FSrc.size() && FSrc[FPos] != QLatin1Char(']') &&
               FSrc[FPos] != QLatin1Char('\n') && FSrc[FPos] != QLatin1Char('\r')) {
            ++FPos;
        }
        if (FPos >= FSrc.size() || FSrc[FPos] != QLatin1Char(']')) {
            Fail(ErrExpectedIdentifier, Token.Line, Token.Column);
        }
        Token.Kind = ETok::Name;
        Token.Index = FOut.Names.Intern(QStringView(FSrc).mid(start, FPos - start));
        ++FPos;
    }

    void ReadNumber(TToken& Token) {
        const qsizetype start = FPos;
        bool real = false;
        while (FPos < FSrc.size() && IsAsciiDigit(FSrc[FPos])) {
            ++FPos;
        }
        if (FPos < FSrc.size() && FSrc[FPos] == QLatin1Char('.')) {
            real = true;
            ++FPos;
            while (FPos < FSrc.size() && IsAsciiDigit(FSrc[FPos])) {
                ++FPos;
            }
        }
        // An exponent counts only if digits follow the 'e', with an optional sign. In "1e" the 'e'
        // is left in place, and the check below then rejects it.
        if (FPos < FSrc.size() && FSrc[FPos].toLower() == QLatin1Char('e')) {
            qsizetype p = FPos + 1;
            if (p < FSrc.size() && (FSrc[p] == QLatin1Char('+') || FSrc[p] == QLatin1Char('-'))) {
                ++p;
            }
            if (p < FSrc.size() && IsAsciiDigit(FSrc[p])) {
                real = true;
                FPos = p;
                while (FPos < FSrc.size() && IsAsciiDigit(FSrc[FPos])) {
                    ++FPos;
                }
            }
        }
        const QStringView text = QStringView(FSrc).mid(start, FPos - start);
        // A number running straight into a name character, such as "12abc" or "1e", fails at the
        // column of that character, not at the column of the token.
        if (FPos < FSrc.size() && IsNameChar(FSrc[FPos])) {
            Fail(ErrExpectedEndOfStatement, Token.Line, Column());
        }
        Token.Kind = ETok::Literal;
        bool ok = false;
        // Integer text becomes an Integer up to 32767, a Long up to 2147483647, and a Double
        // beyond that: 40000 is a Long and 3000000000 is a Double. There is no sign here, because
        // '-' is a separate token.
        if (!real) {
            const qlonglong value = text.toLongLong(&ok);
            if (ok && value <= 32767) {
                Token.Index = AddLiteral(Variant(static_cast<int16_t>(value)));
                return;
            }
            if (ok && value <= 2147483647LL) {
                Token.Index = AddLiteral(Variant(static_cast<int32_t>(value)));
                return;
            }
        }
        double value = text.toDouble(&ok);
        if (!ok && text.contains(QLatin1StringView("e-"), Qt::CaseInsensitive)) {
            value = 0; // too small for a Double: it underflows to 0
            ok = true;
        }
        // A finite result is required, so something like "1e400" raises an overflow.
        if (!ok || !std::isfinite(value)) {
            Fail(ErrOverflow, Token.Line, Token.Column);
        }
        Token.Index = AddLiteral(Variant(value));
    }

    // "&h1F", "&o17" or "&17", with an optional '&' that makes the literal a Long. The value
    // is the 32-bit pattern of the digits; without the '&', four hexadecimal digits at most
    // are the 16-bit pattern of an Integer ("&hFFFF" is -1). A Long whose value fits an
    // Integer is an Integer.
    void ReadRadix(TToken& Token) {
        // RadixAhead has already checked that this character exists.
        const QChar marker = FSrc[FPos + 1].toLower();
        const bool hex = marker == QLatin1Char('h');
        // Skips "&h" or "&o", or only the '&' of the octal form "&17".
        FPos += (hex || marker == QLatin1Char('o')) ? 2 : 1;
        const qsizetype start = FPos;
        while (FPos < FSrc.size() && (hex ? IsHexDigit(FSrc[FPos]) : IsOctalDigit(FSrc[FPos]))) {
            ++FPos;
        }
        const QStringView digits = QStringView(FSrc).mid(start, FPos - start);
        const bool isLong = FPos < FSrc.size() && FSrc[FPos] == QLatin1Char('&');
        if (isLong) {
            ++FPos;
        }
        bool ok = false;
        const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 8);
        // Digits that do not convert at all give a syntax error. Values wider than 32 bits give an
        // overflow.
        if (!ok || value > 0xFFFFFFFFull) {
            Fail(ok ? ErrOverflow : ErrSyntax, Token.Line, Token.Column);
        }
        Token.Kind = ETok::Literal;
        // The low 32 bits are taken as a signed pattern, so &hFFFFFFFF gives -1.
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(value));
        // Worked cases: "&hFFFF" gives the Integer -1. "&hFFFF&" gives the Long 65535, which is
        // outside the Integer range. "&h10&" gives the Integer 16, since it fits. "&h10000" gives
        // the Long 65536.
        if (!isLong && value <= 0xFFFF) {
            Token.Index = AddLiteral(Variant(static_cast<int16_t>(static_cast<uint16_t>(value))));
        } else if (bits >= INT16_MIN && bits <= INT16_MAX) {
            Token.Index = AddLiteral(Variant(static_cast<int16_t>(bits)));
        } else {
            Token.Index = AddLiteral(Variant(bits));
        }
    }

    // A string literal; a doubled quote inside stands for one quote. The text is copied out of
    // the source in one piece when it holds no doubled quote.
    void ReadString(TToken& Token) {
        // start is just past the opening quote.
        const qsizetype start = ++FPos;
        qsizetype piece = start; // where the part not yet copied begins
        QString text;
        while (true) {
            if (FPos >= FSrc.size() || FSrc[FPos] == QLatin1Char('\r') ||
                FSrc[FPos] == QLatin1Char('\n')) {
                Fail(ErrUnterminatedString, Token.Line, Token.Column);
            }
            if (FSrc[FPos] != QLatin1Char('"')) {
                ++FPos;
                continue;
            }
            if (FPos + 1 < FSrc.size() && FSrc[FPos + 1] == QLatin1Char('"')) {
                // Copies up to and including the first quote of a pair, then skips both, so "a""b"
                // yields a"b.
                text += QStringView(FSrc).mid(piece, FPos + 1 - piece);
                FPos += 2;
                piece = FPos;
                continue;
            }
            break;
        }
        const QStringView rest = QStringView(FSrc).mid(piece, FPos - piece);
        ++FPos;
        // Without a doubled quote the text is copied once. An empty literal "" leaves text
        // default-constructed.
        if (piece != start) {
            text += rest;
        } else if (!rest.isEmpty()) {
            text = rest.toString();
        }
        Token.Kind = ETok::Literal;
        Token.Index = AddLiteral(Variant(std::move(text)));
    }

    void ReadDate(TToken& Token) {
        // The text between the '#' signs must end on the same line. A missing closing '#' and text
        // that ParseDateText rejects both raise a syntax error.
        const qsizetype start = ++FPos;
        while (FPos < FSrc.size() && FSrc[FPos] != QLatin1Char('#') &&
               FSrc[FPos] != QLatin1Char('\n') && FSrc[FPos] != QLatin1Char('\r')) {
            ++FPos;
        }
        if (FPos >= FSrc.size() || FSrc[FPos] != QLatin1Char('#')) {
            Fail(ErrSyntax, Token.Line, Token.Column);
        }
        const QString text = FSrc.mid(start, FPos - start);
        ++FPos;
        double days = 0;
        if (!ParseDateText(text, days)) {
            Fail(ErrSyntax, Token.Line, Token.Column);
        }
        Token.Kind = ETok::Literal;
        Token.Index = AddLiteral(Variant::Date(days));
    }

    void ReadOperator(TToken& Token) {
        // FPos moves past c before the switch, so a two-character operator only needs one more
        // increment.
        const QChar c = FSrc[FPos++];
        const QChar next = FPos < FSrc.size() ? FSrc[FPos] : QChar();
        switch (c.unicode()) {
        case ':':
            Token.Kind = ETok::Colon;
            return;
        case '(':
            Token.Kind = ETok::LParen;
            return;
        case ')':
            Token.Kind = ETok::RParen;
            return;
        case ',':
            Token.Kind = ETok::Comma;
            return;
        case '+':
            Token.Kind = ETok::Plus;
            return;
        case '-':
            Token.Kind = ETok::Minus;
            return;
        case '*':
            Token.Kind = ETok::Star;
            return;
        case '/':
            Token.Kind = ETok::Slash;
            return;
        case '\\':
            Token.Kind = ETok::Backslash;
            return;
        case '^':
            Token.Kind = ETok::Caret;
            return;
        case '&':
            Token.Kind = ETok::Amp;
            return;
        case '=':
            // "=>" and "=<" are read as ">=" and "<=".
            if (next == QLatin1Char('>')) {
                ++FPos;
                Token.Kind = ETok::Ge;
            } else if (next == QLatin1Char('<')) {
                ++FPos;
                Token.Kind = ETok::Le;
            } else {
                Token.Kind = ETok::Eq;
            }
            return;
        case '<':
            // Both "<>" and "><" read as Ne.
            if (next == QLatin1Char('>')) {
                ++FPos;
                Token.Kind = ETok::Ne;
            } else if (next == QLatin1Char('=')) {
                ++FPos;
                Token.Kind = ETok::Le;
            } else {
                Token.Kind = ETok::Lt;
            }
            return;
        case '>':
            if (next == QLatin1Char('=')) {
                ++FPos;
                Token.Kind = ETok::Ge;
            } else if (next == QLatin1Char('<')) {
                ++FPos;
                Token.Kind = ETok::Ne;
            } else {
                Token.Kind = ETok::Gt;
            }
            return;
        // Anything not handled above ends up here, for example '!', '?' or a '_' that does not
        // continue a line.
        default:
            Fail(ErrInvalidCharacter, Token.Line, Token.Column);
        }
    }

    const QString& FSrc;
    TTokenList FOut;
    // Grows only through WordOf, in step with the name table.
    std::vector<TWordInfo> FWords; // by entry of FOut.Names
    qsizetype FPos = 0;
    qsizetype FLineStart = 0;
    int32_t FLine = 1;
};

// A month matches by its first three letters, so "Sep", "Sept" and "September" all give 9. A word
// shorter than three letters, or a word matching no month, gives 0.
int MonthOfName(const QString& Word) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString lower = Word.toLower();
    if (lower.size() < 3) {
        return 0;
    }
    for (int m = 0; m < 12; ++m) {
        if (lower.startsWith(QLatin1String(names[m]))) {
            return m + 1;
        }
    }
    return 0;
}

} // namespace

// The lexer holds a reference to Source only for the duration of this call.
TTokenList Tokenize(const QString& Source) {
    return TLexer(Source).Run();
}

// The time of day is matched and cut out first; what remains is read as the date. On success Days
// holds an OLE date: whole days since OleEpoch, joined with the seconds of the day.
bool ParseDateText(const QString& Text, double& Days, bool DayFirst) {
    // The time is h:m with optional seconds, followed by an optional "a", "am", "p" or "pm" in any
    // case.
    static const QRegularExpression timeRe(
        QStringLiteral("(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([ap]m?)?"),
        QRegularExpression::CaseInsensitiveOption);
    QString rest = Text.trimmed();
    if (rest.isEmpty()) {
        return false;
    }
    int seconds = 0; // of the day
    bool hasTime = false;
    const QRegularExpressionMatch tm = timeRe.match(rest);
    if (tm.hasMatch()) {
        int hour = tm.captured(1).toInt();
        const int minute = tm.captured(2).toInt();
        const int second = tm.captured(3).isEmpty() ? 0 : tm.captured(3).toInt();
        const QString ampm = tm.captured(4).toLower();
        if (!ampm.isEmpty()) {
            if (hour < 1 || hour > 12) {
                return false;
            }
            // 12-hour to 24-hour conversion: 12 am becomes 0, 12 pm stays 12, and 1 pm becomes 13.
            hour = hour % 12 + (ampm.startsWith(QLatin1Char('p')) ? 12 : 0);
        }
        if (hour > 23 || minute > 59 || second > 59) {
            return false;
        }
        seconds = hour * 3600 + minute * 60 + second;
        hasTime = true;
        // Removes the matched time so that only the date text is left.
        rest = (rest.left(tm.capturedStart()) + rest.mid(tm.capturedEnd())).trimmed();
    }
    if (rest.isEmpty()) {
        if (!hasTime) {
            return false;
        }
        // A time with no date lands on day 0.
        Days = JoinOleDate(0, seconds);
        return true;
    }
    // Split the date into numbers and month names.
    static const QRegularExpression partRe(QStringLiteral("[0-9]+|[A-Za-z]+"));
    QList<int> numbers;
    int month = 0;
    bool monthFirst = false;
    auto it = partRe.globalMatch(rest);
    int parts = 0;
    while (it.hasNext()) {
        const QString part = it.next().captured();
        ++parts;
        // A number longer than 4 digits is rejected. At most one month name may appear, and any
        // word that is not a month name, such as "Monday", fails.
        if (part[0].isDigit()) {
            if (part.size() > 4) {
                return false;
            }
            numbers.append(part.toInt());
        } else {
            const int m = MonthOfName(part);
            if (m == 0 || month != 0) {
                return false;
            }
            month = m;
            // Records whether the month name came before every number.
            monthFirst = numbers.isEmpty();
        }
    }
    // Only letters, digits and the separators / - space , . may remain; for example, a second ':'
    // left over after the time fails here.
    for (QChar c : rest) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('/') && c != QLatin1Char('-') &&
            c != QLatin1Char(' ') && c != QLatin1Char(',') && c != QLatin1Char('.')) {
            return false;
        }
    }
    int year = 0;
    int day = 0;
    if (month != 0) {
        if (numbers.size() != 2) {
            return false;
        }
        // With a month name, the day is the first number when the name came first or that number
        // is at most 31. For example, "March 5 2020" gives day 5, year 2020, and "2020 March 5"
        // also gives day 5, year 2020.
        day = monthFirst || numbers[0] <= 31 ? numbers[0] : numbers[1];
        year = day == numbers[0] ? numbers[1] : numbers[0];
    } else if (numbers.size() == 3) {
        // A first number above 31 can only be a year, so the order is year, month, day.
        if (numbers[0] > 31) { // year first: yyyy-mm-dd
            year = numbers[0];
            month = numbers[1];
            day = numbers[2];
        } else { // month/day/year, or day/month/year
            // Otherwise DayFirst decides whether the order is month/day/year or day/month/year.
            month = numbers[DayFirst ? 1 : 0];
            day = numbers[DayFirst ? 0 : 1];
            year = numbers[2];
        }
    } else if (numbers.size() == 2) { // month and day of the current year
        month = numbers[DayFirst ? 1 : 0];
        day = numbers[DayFirst ? 0 : 1];
        year = QDate::currentDate().year();
    } else {
        return false;
    }
    // Two-digit years 0 to 29 go to the 2000s and 30 to 99 to the 1900s, so 29 becomes 2029 and 30
    // becomes 1930.
    if (year < 100) {
        year += year < 30 ? 2000 : 1900;
    }
    // An impossible month is swapped with a day that could be a month, so "13/5/2020" read
    // month-first becomes May 13.
    if (month > 12 && day <= 12) {
        std::swap(month, day);
    }
    const QDate date(year, month, day);
    // QDate rejects impossible days, such as 30 February or 29 February outside a leap year; years
    // above 9999 are refused as well.
    if (!date.isValid() || year > 9999) {
        return false;
    }
    Days = JoinOleDate(static_cast<double>(OleEpoch().daysTo(date)), seconds);
    return true;
}

} // namespace VB
