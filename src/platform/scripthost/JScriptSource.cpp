/*
 * Rewrites JScript source text into text the engine runs with JScript's behaviour, and finds the
 * global names that text declares. TScanner makes one forward pass that splits the text into
 * names, numbers, strings, regular expressions and punctuators, each one an offset and a length
 * plus whether a line break came before it. TRewriter finds each "function" that has a parameter
 * list and a body, then gathers edits given as offsets into the original text and applies them
 * from the end backwards, so that earlier offsets stay valid. Copies of some named functions go
 * after the result. Result must run before GlobalNames, which reads the function list and the body
 * marks that Result builds.
 */
#include "platform/scripthost/JScriptSource.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// A slash becomes a Regex token or a one-character Punctuator depending on the token before it
// (see RegexMayStart).
enum class TTokenKind { Name, Number, String, Regex, Punctuator };

// Start and Length index the scanned text; no text is copied into the token.
struct TToken {
    TTokenKind Kind;
    qsizetype Start;
    qsizetype Length;
    // Whether a line ends between the previous token and this one.
    bool NewlineBefore;
};

// A change of the text: Length characters at Start replaced by Text.
struct TEdit {
    qsizetype Start;
    qsizetype Length;
    QString Text;
};

bool IsNameStart(QChar C) {
    return C.isLetter() || C == QLatin1Char('_') || C == QLatin1Char('$') ||
           C == QLatin1Char('\\') || C.unicode() >= 0x80;
}

bool IsNamePart(QChar C) {
    return IsNameStart(C) || C.isDigit();
}

// The four ECMAScript line terminators: line feed, carriage return, line separator and paragraph
// separator.
bool IsNewline(QChar C) {
    return C == QLatin1Char('\n') || C == QLatin1Char('\r') || C.unicode() == 0x2028 ||
           C.unicode() == 0x2029;
}

// IsPlainName rejects these words, so none of them is ever taken as a label, a declared name or
// the head of a member chain; null, true and false are listed for the same reason.
const QStringList& Keywords() {
    static const QStringList keywords = {
        QStringLiteral("break"),    QStringLiteral("case"),     QStringLiteral("catch"),
        QStringLiteral("continue"), QStringLiteral("debugger"), QStringLiteral("default"),
        QStringLiteral("delete"),   QStringLiteral("do"),       QStringLiteral("else"),
        QStringLiteral("finally"),  QStringLiteral("for"),      QStringLiteral("function"),
        QStringLiteral("if"),       QStringLiteral("in"),       QStringLiteral("instanceof"),
        QStringLiteral("new"),      QStringLiteral("return"),   QStringLiteral("switch"),
        QStringLiteral("this"),     QStringLiteral("throw"),    QStringLiteral("try"),
        QStringLiteral("typeof"),   QStringLiteral("var"),      QStringLiteral("void"),
        QStringLiteral("while"),    QStringLiteral("with"),     QStringLiteral("null"),
        QStringLiteral("true"),     QStringLiteral("false"),    QStringLiteral("class"),
        QStringLiteral("const"),    QStringLiteral("let"),      QStringLiteral("yield")};
    return keywords;
}

// The words after which a slash begins a regular expression rather than a division.
bool RegexMayFollowWord(QStringView Word) {
    // After any other name, such as a variable, a slash divides: in "a / b / c" both slashes are
    // punctuators.
    static const QStringList words = {
        QStringLiteral("return"), QStringLiteral("typeof"), QStringLiteral("instanceof"),
        QStringLiteral("in"),     QStringLiteral("new"),    QStringLiteral("delete"),
        QStringLiteral("void"),   QStringLiteral("throw"),  QStringLiteral("case"),
        QStringLiteral("do"),     QStringLiteral("else"),   QStringLiteral("yield")};
    return words.contains(Word);
}

// Holds a reference to the text, which must outlive the scanner; FAt only ever moves forward.
class TScanner {
public:
    explicit TScanner(const QString& Text)
        : FText(Text) {}

    // The newline flag gathers each line break in the blanks and comments before a token, and is
    // cleared once that token is stored.
    std::vector<TToken> Tokens() {
        std::vector<TToken> tokens;
        bool newline = false;
        while (SkipSpaceAndComments(newline)) {
            const qsizetype start = FAt;
            const TTokenKind kind = ScanToken(tokens);
            tokens.push_back({kind, start, FAt - start, newline});
            newline = false;
        }
        return tokens;
    }

private:
    // Past the end it gives a null QChar, so lookahead such as At(FAt + 1) needs no bounds check.
    QChar At(qsizetype I) const { return I < FText.size() ? FText[I] : QChar(); }

    // Skips blanks and comments; false at the end of the text.
    bool SkipSpaceAndComments(bool& Newline) {
        while (FAt < FText.size()) {
            const QChar c = FText[FAt];
            if (IsNewline(c)) {
                Newline = true;
                ++FAt;
            } else if (c.isSpace()) {
                ++FAt;
            } else if (c == QLatin1Char('/') && At(FAt + 1) == QLatin1Char('/')) {
                // A line comment stops before its line break, which the next round of the loop
                // then records as a newline.
                while (FAt < FText.size() && !IsNewline(FText[FAt])) {
                    ++FAt;
                }
            } else if (c == QLatin1Char('/') && At(FAt + 1) == QLatin1Char('*')) {
                const qsizetype end = FText.indexOf(QLatin1String("*/"), FAt + 2);
                const qsizetype stop = end < 0 ? FText.size() : end + 2;
                for (qsizetype i = FAt; i < stop; ++i) {
                    Newline = Newline || IsNewline(FText[i]);
                }
                FAt = stop;
            } else {
                return true;
            }
        }
        return false;
    }

    // A regular expression may start at the beginning of the text or after any punctuator except
    // ")" and "]"; after a number, a string or a regex a slash divides. "x = /a/" gives a Regex,
    // while "f(x) / 2" gives a Punctuator.
    bool RegexMayStart(const std::vector<TToken>& Tokens) const {
        if (Tokens.empty()) {
            return true;
        }
        const TToken& last = Tokens.back();
        const QStringView text = QStringView(FText).mid(last.Start, last.Length);
        switch (last.Kind) {
        case TTokenKind::Name:
            return RegexMayFollowWord(text);
        case TTokenKind::Punctuator:
            return text != QLatin1String(")") && text != QLatin1String("]");
        default:
            return false;
        }
    }

    // Called only when SkipSpaceAndComments has left FAt on a character that begins a token; the
    // tokens so far decide how a slash is read.
    TTokenKind ScanToken(const std::vector<TToken>& Tokens) {
        const QChar c = FText[FAt];
        if (IsNameStart(c)) {
            while (FAt < FText.size() && IsNamePart(FText[FAt])) {
                ++FAt;
            }
            return TTokenKind::Name;
        }
        // Letters, digits, dots and underscores are all taken, so hex digits, exponents and
        // suffixes stay in one token. A sign is taken right after e or E unless the number is hex:
        // "1e-5" is one token, while "0x1e-5" stops after "0x1e" and leaves "-" and "5".
        if (c.isDigit() || (c == QLatin1Char('.') && At(FAt + 1).isDigit())) {
            const bool hex = c == QLatin1Char('0') &&
                             (At(FAt + 1) == QLatin1Char('x') || At(FAt + 1) == QLatin1Char('X'));
            ++FAt;
            while (FAt < FText.size()) {
                const QChar d = FText[FAt];
                const QChar previous = FText[FAt - 1];
                const bool sign = !hex && (d == QLatin1Char('+') || d == QLatin1Char('-')) &&
                                  (previous == QLatin1Char('e') || previous == QLatin1Char('E'));
                if (!(d.isLetterOrNumber() || d == QLatin1Char('.') || d == QLatin1Char('_') ||
                      sign)) {
                    break;
                }
                ++FAt;
            }
            return TTokenKind::Number;
        }
        // A backslash skips the next character, so an escaped quote does not end the string. A
        // quoted string with no closing quote ends at the line break; a template literal is taken
        // up to the next unescaped backtick, across lines.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            ++FAt;
            while (FAt < FText.size() && FText[FAt] != c &&
                   (c == QLatin1Char('`') || !IsNewline(FText[FAt]))) {
                FAt += FText[FAt] == QLatin1Char('\\') ? 2 : 1;
            }
            // After an unterminated string, or a backslash at the very end, FAt may have passed
            // the text; the minimum keeps it at the end.
            FAt = std::min(FText.size(), FAt + 1);
            return TTokenKind::String;
        }
        // A slash inside a character class such as [/] does not end the expression, and a
        // backslash skips the next character; the flags that follow, such as g or i, join the
        // token.
        if (c == QLatin1Char('/') && RegexMayStart(Tokens)) {
            bool inClass = false;
            ++FAt;
            while (FAt < FText.size() && !IsNewline(FText[FAt])) {
                const QChar r = FText[FAt];
                if (r == QLatin1Char('\\')) {
                    FAt += 2;
                    continue;
                }
                ++FAt;
                if (r == QLatin1Char('[')) {
                    inClass = true;
                } else if (r == QLatin1Char(']')) {
                    inClass = false;
                } else if (r == QLatin1Char('/') && !inClass) {
                    break;
                }
            }
            while (FAt < FText.size() && IsNamePart(FText[FAt])) {
                ++FAt;
            }
            // A trailing backslash can move FAt one past the end; this pulls it back.
            FAt = std::min(FAt, FText.size());
            return TTokenKind::Regex;
        }
        // Longer operators come before their prefixes and the first match wins, so ">>>" is not
        // read as ">>" followed by ">".
        static const char* const punctuators[] = {
            ">>>=", "...", "===", "!==", "**=", "<<=", ">>=", ">>>", "=>", "==",
            "!=",   "<=",  ">=",  "&&",  "||",  "??",  "?.",  "++",  "--", "+=",
            "-=",   "*=",  "/=",  "%=",  "&=",  "|=",  "^=",  "<<",  ">>", "**"};
        for (const char* p : punctuators) {
            if (QStringView(FText).mid(FAt).startsWith(QLatin1String(p))) {
                FAt += static_cast<qsizetype>(std::strlen(p));
                return TTokenKind::Punctuator;
            }
        }
        // Any other character, brackets and braces included, is a one-character punctuator.
        ++FAt;
        return TTokenKind::Punctuator;
    }

    const QString& FText;
    qsizetype FAt = 0;
};

// Holds a reference to Code, which must outlive the rewriter; a Block above zero turns on the
// registration of function texts.
class TRewriter {
public:
    TRewriter(const QString& Code, int Block)
        : FCode(Code)
        , FBlock(Block)
        , FTokens(TScanner(Code).Tokens()) {}

    // FindFunctions must come first, because the per-function edits and the later checks use its
    // function list and brace marks. Every edit holds offsets into the original text.
    QString Result() {
        FindFunctions();
        const bool callRecords = ReadsCallRecords();
        for (const TFunction& function : FFunctions) {
            if (FBlock > 0) {
                FunctionSource(function);
            }
            if (callRecords) {
                CallRecords(function);
            }
            HoistedCopy(function);
        }
        // Each token adds at most the edit that belongs to its kind; the function edits were added
        // above.
        for (size_t i = 0; i < FTokens.size(); ++i) {
            switch (FTokens[i].Kind) {
            case TTokenKind::Number:
                OctalNumber(FTokens[i]);
                break;
            case TTokenKind::String:
                OctalEscapes(FTokens[i]);
                break;
            case TTokenKind::Name:
                LabelledJump(i);
                CaughtError(i);
                break;
            case TTokenKind::Punctuator:
                MemberCallAssignment(i);
                break;
            default:
                break;
            }
        }
        // The copies start on a new line, so a line comment at the end of the code cannot swallow
        // the first of them.
        const QString hoisted =
            FHoisted.isEmpty() ? QString() : QLatin1Char('\n') + FHoisted.join(QLatin1Char('\n'));
        if (FEdits.empty()) {
            return FCode + hoisted;
        }
        // Edits are applied from the last place to the first, so each one leaves the offsets of
        // those still to come unchanged. In "o.Item(function(){}) = 1" the ")" is replaced by
        // "]).value" and the wrapped function's closing text is inserted at that same offset. The
        // replacement is applied first, so the insertion lands before "]).value".
        std::stable_sort(FEdits.begin(), FEdits.end(), [](const TEdit& A, const TEdit& B) {
            // At one place, a replacement goes before an insertion.
            return A.Start > B.Start || (A.Start == B.Start && A.Length > B.Length);
        });
        QString result = FCode;
        for (const TEdit& edit : FEdits) {
            result.replace(edit.Start, edit.Length, edit.Text);
        }
        return result + hoisted;
    }

private:
    QStringView Text(const TToken& Token) const {
        return QStringView(FCode).mid(Token.Start, Token.Length);
    }
    // Past the last token it gives an empty view, so lookahead such as Text(I + 2) needs no bounds
    // check.
    QStringView Text(size_t Index) const {
        return Index < FTokens.size() ? Text(FTokens[Index]) : QStringView();
    }
    bool Is(size_t Index, const char* Punctuator) const {
        return Index < FTokens.size() && FTokens[Index].Kind == TTokenKind::Punctuator &&
               Text(Index) == QLatin1String(Punctuator);
    }
    // A name that is not a keyword; "this" fails here and is tested on its own where it is
    // allowed.
    bool IsPlainName(size_t Index) const {
        return Index < FTokens.size() && FTokens[Index].Kind == TTokenKind::Name &&
               !Keywords().contains(Text(Index));
    }

    // Only all-digit literals with a leading zero and at least two digits change. "017" has only
    // octal digits and becomes "15"; "019" has a 9, so it is read as decimal and becomes "19";
    // "0x1F" and "0.5" stay as they are. When the value does not fit an unsigned 64-bit number, no
    // edit is made.
    void OctalNumber(const TToken& Token) {
        const QStringView text = Text(Token);
        if (text.size() < 2 || text[0] != QLatin1Char('0') ||
            !std::all_of(text.begin(), text.end(), [](QChar C) { return C.isDigit(); })) {
            return;
        }
        const bool octal =
            std::all_of(text.begin(), text.end(), [](QChar C) { return C <= QLatin1Char('7'); });
        bool ok = false;
        const qulonglong value = text.toULongLong(&ok, octal ? 8 : 10);
        if (ok) {
            FEdits.push_back({Token.Start, Token.Length, QString::number(value)});
        }
    }

    // Octal escapes become \x escapes of the same value. The quotes and every other escape are
    // copied unchanged, taken in pairs, so an escaped backslash followed by "101" is not read as
    // an octal escape.
    void OctalEscapes(const TToken& Token) {
        const QStringView text = Text(Token);
        QString out;
        bool changed = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto octalAt = [&](qsizetype I) {
                return I < text.size() && text[I] >= QLatin1Char('0') &&
                       text[I] <= QLatin1Char('7');
            };
            if (text[i] != QLatin1Char('\\') || i + 1 >= text.size()) {
                out += text[i];
                continue;
            }
            // A backslash before a non-octal character, or a lone "\0" followed by no digit, is
            // copied together with the character after it. "\08" is not copied this way: it
            // becomes "\x00" followed by "8".
            if (!octalAt(i + 1) || (text[i + 1] == QLatin1Char('0') && !octalAt(i + 2) &&
                                    !(i + 2 < text.size() && text[i + 2].isDigit()))) {
                out += text.mid(i, 2);
                ++i;
                continue;
            }
            // Up to three digits, the value at most 0377.
            const qsizetype most = text[i + 1] <= QLatin1Char('3') ? 3 : 2;
            // For example, "\101" starts with a digit of at most 3, so three digits are read,
            // giving 65 and "\x41"; "\477" reads only "\47", giving 39 and "\x27", and leaves the
            // "7".
            qsizetype length = 0;
            int value = 0;
            while (length < most && octalAt(i + 1 + length)) {
                value = value * 8 + (text[i + 1 + length].unicode() - '0');
                ++length;
            }
            // The value is at most 255, so two hex digits always hold it.
            out += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
            i += length;
            changed = true;
        }
        if (changed) {
            FEdits.push_back({Token.Start, Token.Length, out});
        }
    }

    // "lbl: break;" and "lbl: continue;" where a statement may begin: the label is blanked.
    void LabelledJump(size_t I) {
        // The label and its colon become spaces of the same length, so in "done: break;" the
        // "break;" keeps its offset and no later offset moves.
        if (!IsPlainName(I) || !Is(I + 1, ":") || I + 2 >= FTokens.size() ||
            FTokens[I + 2].Kind != TTokenKind::Name ||
            (Text(I + 2) != QLatin1String("break") && Text(I + 2) != QLatin1String("continue"))) {
            return;
        }
        // A jump with a label of its own is left alone.
        if (I + 3 < FTokens.size() && !FTokens[I + 3].NewlineBefore &&
            FTokens[I + 3].Kind == TTokenKind::Name) {
            return;
        }
        const bool statementStart = I == 0 || FTokens[I].NewlineBefore || Is(I - 1, ";") ||
                                    Is(I - 1, "{") || Is(I - 1, "}") || Is(I - 1, ")") ||
                                    Is(I - 1, ":") || Text(I - 1) == QLatin1String("else") ||
                                    Text(I - 1) == QLatin1String("do");
        // A name after "case" has the same "name :" shape but is the case's value, as in "case x:
        // break;", so it is kept.
        if (!statementStart || (I > 0 && Text(I - 1) == QLatin1String("case"))) {
            return;
        }
        const qsizetype start = FTokens[I].Start;
        // The length runs from the label through its one-character colon: "done:" is five
        // characters.
        const qsizetype length = FTokens[I + 1].Start + 1 - start;
        FEdits.push_back({start, length, QString(length, QLatin1Char(' '))});
    }

    // The token that opens the group closed at Close, walking back.
    std::optional<size_t> Opening(size_t Close) const {
        // Walks back from Close counting only brackets of its own kind and ignoring the other
        // kind; none when no matching opener exists.
        const QStringView close = Text(Close);
        const QLatin1String open(close == QLatin1String(")") ? "(" : "[");
        int depth = 0;
        // The test "i-- > 0" lets the unsigned index reach 0 without wrapping around.
        for (size_t i = Close + 1; i-- > 0;) {
            if (FTokens[i].Kind != TTokenKind::Punctuator) {
                continue;
            }
            if (Text(i) == close) {
                ++depth;
            } else if (Text(i) == open && --depth == 0) {
                return i;
            }
        }
        return std::nullopt;
    }

    // The token that closes the group opened at Open ("(" or "{").
    std::optional<size_t> Closing(size_t Open) const {
        // Depth starts at zero and the scan starts on Open itself, which makes it one; none when
        // the group is never closed.
        const bool brace = Is(Open, "{");
        const char* open = brace ? "{" : "(";
        const char* close = brace ? "}" : ")";
        int depth = 0;
        for (size_t i = Open; i < FTokens.size(); ++i) {
            if (Is(i, open)) {
                ++depth;
            } else if (Is(i, close) && --depth == 0) {
                return i;
            }
        }
        return std::nullopt;
    }

    // The first token of the member expression that ends at Last (a name, call or index), or
    // none when it is not one.
    std::optional<size_t> ExpressionStart(size_t Last) const {
        // For "a.b[i](x).Name(1) = 2" with Last at the ")" after x, the walk goes to its "(", then
        // to the "]" before it, to "[", to "b", over the "." to "a", and returns "a". When a group
        // follows no name, "this" or closing bracket, as in "(x).Name(1)", its "(" is the start.
        size_t at = Last;
        for (;;) {
            if (Is(at, ")") || Is(at, "]")) {
                const std::optional<size_t> open = Opening(at);
                if (!open) {
                    return std::nullopt;
                }
                if (*open == 0 ||
                    !(IsPlainName(*open - 1) || Text(*open - 1) == QLatin1String("this") ||
                      Is(*open - 1, ")") || Is(*open - 1, "]"))) {
                    return open;
                }
                at = *open - 1;
            } else if (IsPlainName(at) || Text(at) == QLatin1String("this")) {
                if (at >= 2 && Is(at - 1, ".")) {
                    at -= 2;
                } else {
                    return at;
                }
            } else {
                return std::nullopt;
            }
        }
    }

    // "object.Name(arguments) = value" becomes "__jscriptPut(object, 'Name', [arguments]).value
    // = value".
    void MemberCallAssignment(size_t Open) {
        // "obj.Item(1) = 5" takes three edits: an insertion before "obj", the text from the dot
        // through "(" replaced by ", 'Item', [", and the ")" replaced by "]).value". Only a plain
        // "=" counts: "+=" and "==" are other punctuators, so they are left alone.
        if (!Is(Open, "(") || Open < 3 || !Is(Open - 2, ".") ||
            FTokens[Open - 1].Kind != TTokenKind::Name) {
            return;
        }
        const std::optional<size_t> close = Closing(Open);
        if (!close || !Is(*close + 1, "=")) {
            return;
        }
        const std::optional<size_t> start = ExpressionStart(Open - 3);
        if (!start) {
            return;
        }
        FEdits.push_back({FTokens[*start].Start, 0, QStringLiteral("__jscriptPut(")});
        const qsizetype dot = FTokens[Open - 2].Start;
        FEdits.push_back(
            {dot, FTokens[Open].Start + 1 - dot, QStringLiteral(", '%1', [").arg(Text(Open - 1))});
        FEdits.push_back({FTokens[*close].Start, 1, QStringLiteral("]).value")});
    }

    // "catch (e) {": the block first gives the engine's error the language's number and text.
    void CaughtError(size_t I) {
        // Only the exact form "catch (name) {" is handled; the call goes right after the "{", so
        // it runs before the block's own statements.
        if (Text(I) != QLatin1String("catch") || !Is(I + 1, "(") || !IsPlainName(I + 2) ||
            !Is(I + 3, ")") || !Is(I + 4, "{")) {
            return;
        }
        FEdits.push_back(
            {FTokens[I + 4].Start + 1, 0, QStringLiteral("__jscriptCaught(%1);").arg(Text(I + 2))});
    }

    // The functions of the text: where each begins ("function"), its body's braces, and
    // whether it is a declaration (where a statement may begin) or an expression.
    struct TFunction {
        // Indices into FTokens: the "function" keyword, and the "{" and "}" of the body.
        size_t Keyword;
        size_t Open;
        size_t Close;
        bool Named;
        bool Declaration;
    };

    void FindFunctions() {
        std::vector<size_t> braces;
        FEnclosing.assign(FTokens.size(), NoToken);
        FBody.assign(FTokens.size(), false);
        for (size_t i = 0; i < FTokens.size(); ++i) {
            // A token's enclosing brace is set before the token itself is pushed, so a "{" records
            // the brace around it and not itself; a "}" with nothing open is ignored.
            FEnclosing[i] = braces.empty() ? NoToken : braces.back();
            if (Is(i, "{")) {
                braces.push_back(i);
            } else if (Is(i, "}") && !braces.empty()) {
                braces.pop_back();
            }
            if (FTokens[i].Kind != TTokenKind::Name || Text(i) != QLatin1String("function")) {
                continue;
            }
            size_t open = i + 1;
            const bool named = IsPlainName(open);
            if (named) {
                ++open;
            }
            const std::optional<size_t> parameters = Is(open, "(") ? Closing(open) : std::nullopt;
            // Only a complete "function name (...) {...}", name optional, is recorded; anything
            // unbalanced is skipped.
            if (!parameters || !Is(*parameters + 1, "{")) {
                continue;
            }
            const std::optional<size_t> body = Closing(*parameters + 1);
            if (!body) {
                continue;
            }
            // On a new line after a value, a statement begins.
            const bool afterValue = i > 0 && (FTokens[i - 1].Kind != TTokenKind::Punctuator ||
                                              Is(i - 1, ")") || Is(i - 1, "]"));
            // "x = 1\nfunction f() {}" is a declaration, because the function starts a new line
            // after a value; "var g = function f() {}" follows "=", so it is a named expression.
            // An unnamed function is never a declaration.
            const bool declaration =
                named && (i == 0 || Is(i - 1, ";") || Is(i - 1, "{") || Is(i - 1, "}") ||
                          (FTokens[i].NewlineBefore && afterValue));
            FFunctions.push_back({i, *parameters + 1, *body, named, declaration});
            FBody[*parameters + 1] = true;
        }
    }

    // Whether the token is inside a function's body.
    bool InFunction(size_t Token) const {
        // Only the bodies that FindFunctions found count; the braces of an arrow function or a
        // method do not, unlike in InAnyFunction.
        for (size_t brace = FEnclosing[Token]; brace != NoToken; brace = FEnclosing[brace]) {
            if (FBody[brace]) {
                return true;
            }
        }
        return false;
    }

    // A function's text is registered with the function: a declaration by a call after it,
    // an expression by a call around it. A declaration where a statement may not begin (after
    // "if (...)", say) is left alone.
    void FunctionSource(const TFunction& F) {
        // The place is the block number, then the offset and length of the function's text in the
        // code as given: block 2 and text from offset 10 to 40 give "2, 10, 30". A declaration
        // gets ";__jscriptSource(f, 2, 10, 30);" after its "}". An expression is wrapped in
        // "__jscriptSourced(" and ", 2, 10, 30)", unless it is the first token or follows ")" or
        // "new".
        const qsizetype start = FTokens[F.Keyword].Start;
        const qsizetype end = FTokens[F.Close].Start + 1;
        const QString place = QStringLiteral("%1, %2, %3").arg(FBlock).arg(start).arg(end - start);
        const size_t i = F.Keyword;
        if (F.Declaration) {
            FEdits.push_back(
                {end, 0, QStringLiteral(";__jscriptSource(%1, %2);").arg(Text(i + 1), place)});
        } else if (i > 0 && !Is(i - 1, ")") && Text(i - 1) != QLatin1String("new")) {
            FEdits.push_back({start, 0, QStringLiteral("__jscriptSourced(")});
            FEdits.push_back({end, 0, QStringLiteral(", %1)").arg(place)});
        }
    }

    // Code that reads f.arguments or arguments.caller has each of its functions report its
    // calls: "__jscriptEnter(arguments);try{" begins the body and
    // "}finally{__jscriptLeave(arguments);}" ends it.
    bool ReadsCallRecords() const {
        // Any ".arguments" or ".caller" anywhere, even on an object that is not a function, turns
        // on call records for every function in the text.
        for (size_t i = 1; i < FTokens.size(); ++i) {
            if (Is(i - 1, ".") &&
                (Text(i) == QLatin1String("arguments") || Text(i) == QLatin1String("caller"))) {
                return true;
            }
        }
        return false;
    }

    void CallRecords(const TFunction& F) {
        // The try opens just inside the body's "{" and closes just before its "}", so
        // __jscriptLeave runs whether the body returns or throws.
        FEdits.push_back(
            {FTokens[F.Open].Start + 1, 0, QStringLiteral("__jscriptEnter(arguments);try{")});
        FEdits.push_back(
            {FTokens[F.Close].Start, 0, QStringLiteral("}finally{__jscriptLeave(arguments);}")});
    }

    // JScript binds the name of a named function expression, and of a function declared in a
    // block, as if the function were declared where the code begins. For the code's own top
    // level (outside any function) a copy of the function is declared after the code, which
    // has that effect without moving a line.
    void HoistedCopy(const TFunction& F) {
        // At the top level, "var g = function f() {}" appends "function f() {}" after the code, so
        // f becomes global. The copy is rewritten in turn by JScriptCompatibleSource, called
        // without a block number; there it is a declaration at the top of its own text, so it is
        // not copied again.
        const bool inBlock = F.Declaration && FEnclosing[F.Keyword] != NoToken;
        if (!(F.Named && (!F.Declaration || inBlock)) || InFunction(F.Keyword)) {
            return;
        }
        const qsizetype start = FTokens[F.Keyword].Start;
        FHoisted.append(
            JScriptCompatibleSource(FCode.mid(start, FTokens[F.Close].Start + 1 - start)));
    }

public:
    // The names the code's top level (outside every function) declares with var or function,
    // the functions declared after the code included; after Result. A var whose names the text
    // does not show plainly (a destructuring pattern) adds none.
    QStringList GlobalNames() const {
        // Named functions count, declared or not, as long as no body found by FindFunctions
        // encloses them, which matches the functions HoistedCopy makes global. A var counts only
        // outside every kind of function, because a var in an arrow function or a method is local.
        // A name can appear more than once.
        const std::vector<bool> inFunction = InAnyFunction();
        QStringList names;
        for (const TFunction& function : FFunctions) {
            if (function.Named && !InFunction(function.Keyword)) {
                names.append(Text(function.Keyword + 1).toString());
            }
        }
        for (size_t i = 0; i < FTokens.size(); ++i) {
            if (FTokens[i].Kind == TTokenKind::Name && Text(i) == QLatin1String("var") &&
                !inFunction[i]) {
                VarNames(i + 1, names);
            }
        }
        return names;
    }

private:
    // For each token, whether it is in the body of a function of any form: declarations and
    // expressions, arrow functions, methods (a body after a parameter list that no if, for,
    // while, switch, catch or with begins) and static blocks.
    std::vector<bool> InAnyFunction() const {
        // A "{" right after ")" opens a body unless the matching "(" follows one of these words:
        // in "m(a) {" inside a class it is a method body, while in "if (a) {" it is a block.
        static const QStringList statements = {QStringLiteral("if"),    QStringLiteral("for"),
                                               QStringLiteral("while"), QStringLiteral("switch"),
                                               QStringLiteral("catch"), QStringLiteral("with")};
        std::vector<bool> inside(FTokens.size(), false);
        std::vector<bool> braces; // whether each open "{" is a function's body
        std::vector<size_t> parens;
        size_t bodies = 0;
        size_t lastOpened = NoToken; // the "(" of the latest ")"
        for (size_t i = 0; i < FTokens.size(); ++i) {
            // The flag is set before the token is looked at, so a body's "{" counts as outside and
            // its "}" as inside.
            inside[i] = bodies > 0;
            if (Is(i, "(")) {
                parens.push_back(i);
            } else if (Is(i, ")")) {
                // Keeps the "(" of the latest ")" for the "{" that may follow it.
                lastOpened = parens.empty() ? NoToken : parens.back();
                if (!parens.empty()) {
                    parens.pop_back();
                }
            } else if (Is(i, "{")) {
                bool body = FBody[i];
                if (i > 0 && !body) {
                    body = Is(i - 1, "=>") || Text(i - 1) == QLatin1String("static") ||
                           (Is(i - 1, ")") && lastOpened != NoToken &&
                            !(lastOpened > 0 && statements.contains(Text(lastOpened - 1))));
                }
                braces.push_back(body);
                bodies += body ? 1 : 0;
            } else if (Is(i, "}") && !braces.empty()) {
                bodies -= braces.back() ? 1 : 0;
                braces.pop_back();
            }
        }
        return inside;
    }

    // Whether a statement ends at token I, on a new line after a value.
    bool StatementEndsBefore(size_t I) const {
        // In "var a = b\nc = 1" the name c, on a new line after the name b, ends the declaration;
        // in "var a = x\n+ 1" the "+" continues it, and so do "in" and "instanceof".
        if (!FTokens[I].NewlineBefore || I == 0) {
            return false;
        }
        const bool afterValue = FTokens[I - 1].Kind != TTokenKind::Punctuator || Is(I - 1, ")") ||
                                Is(I - 1, "]") || Is(I - 1, "}");
        const bool startsAnother = FTokens[I].Kind != TTokenKind::Punctuator &&
                                   Text(I) != QLatin1String("in") &&
                                   Text(I) != QLatin1String("instanceof");
        return afterValue && startsAnother;
    }

    // The names of the declarations of a var statement whose first declaration is at token I.
    void VarNames(size_t I, QStringList& Names) const {
        // "var a = f(1, 2), b;" gives a and b, because the comma inside the parentheses is at
        // depth one and is skipped. "for (var i = 0; ...)" stops at ";", and in "var k in o" the
        // walk stops at "in" because no comma follows k.
        while (IsPlainName(I)) {
            Names.append(Text(I).toString());
            ++I;
            if (Is(I, "=")) {
                // Over the initial value, to the "," of the next declaration.
                int depth = 0;
                for (++I; I < FTokens.size(); ++I) {
                    // At depth zero, a comma, a semicolon or a closing bracket of the surrounding
                    // code ends the value.
                    if (depth == 0 && (Is(I, ",") || Is(I, ";") || Is(I, ")") || Is(I, "]") ||
                                       Is(I, "}") || StatementEndsBefore(I))) {
                        break;
                    }
                    if (Is(I, "(") || Is(I, "[") || Is(I, "{")) {
                        ++depth;
                    } else if (Is(I, ")") || Is(I, "]") || Is(I, "}")) {
                        --depth;
                    }
                }
            }
            if (!Is(I, ",")) {
                return;
            }
            ++I;
        }
    }

    // The largest size_t, never a valid token index.
    static constexpr size_t NoToken = static_cast<size_t>(-1);
    const QString& FCode;
    const int FBlock;
    std::vector<TToken> FTokens;
    std::vector<TEdit> FEdits;
    std::vector<TFunction> FFunctions;
    // For each token, the "{" it is in (NoToken at the top); whether a "{" opens a function.
    std::vector<size_t> FEnclosing;
    // Indexed by token; true only at the "{" of a body that FindFunctions recorded.
    std::vector<bool> FBody;
    // The copies of functions declared after the code.
    QStringList FHoisted;
};

} // namespace

// Each call scans and rewrites the whole text once.
QString JScriptCompatibleSource(const QString& Code, int Block) {
    return TRewriter(Code, Block).Result();
}

// GlobalNames is read only after Result, because it depends on the function list that Result
// builds.
TJScriptCompatibleCode JScriptCompatibleCode(const QString& Code, int Block) {
    TRewriter rewriter(Code, Block);
    TJScriptCompatibleCode result;
    result.Text = rewriter.Result();
    result.GlobalNames = rewriter.GlobalNames();
    return result;
}
