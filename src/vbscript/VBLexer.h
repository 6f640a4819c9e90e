#pragma once

#include "platform/automation/Variant.h"
#include "vbscript/VBNameTable.h"

#include <QString>
#include <cstdint>
#include <vector>

// Splits VBScript source text into tokens: names and keywords (compared without regard to
// case), literals, operators and the ends of statements. Comments and line continuations
// leave no token. A token holds no text of its own: a name refers to its entry in the text's
// name table, a literal to its value.

namespace VB {

enum class ETok : uint8_t {
    End,     // end of the text
    NewLine, // end of a line
    Colon,   // ':' between statements on one line
    Name,    // a name or keyword; Kw tells which keyword
    Literal, // a number, string or date literal; Value holds it
    LParen,
    RParen,
    Comma,
    Dot,        // '.' right after a name or ')': a member of what precedes it
    LeadingDot, // '.' after a blank or at the start of a statement: a member of the With object
    Plus,
    Minus,
    Star,
    Slash,
    Backslash,
    Caret,
    Amp,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
};

// The words the parser treats specially; a name that is none of them has KwNone.
enum EKeyword : uint8_t {
    KwNone,
    KwAnd,
    KwByRef,
    KwByVal,
    KwCall,
    KwCase,
    KwClass,
    KwConst,
    KwDefault,
    KwDim,
    KwDo,
    KwEach,
    KwElse,
    KwElseIf,
    KwEmpty,
    KwEnd,
    KwEqv,
    KwErase,
    KwError,
    KwExit,
    KwExplicit,
    KwFalse,
    KwFor,
    KwFunction,
    KwGet,
    KwGoto,
    KwIf,
    KwImp,
    KwIn,
    KwIs,
    KwLet,
    KwLoop,
    KwMe,
    KwMod,
    KwNew,
    KwNext,
    KwNot,
    KwNothing,
    KwNull,
    KwOn,
    KwOption,
    KwOr,
    KwPreserve,
    KwPrivate,
    KwProperty,
    KwPublic,
    KwReDim,
    KwResume,
    KwSelect,
    KwSet,
    KwStep,
    KwStop,
    KwSub,
    KwThen,
    KwTo,
    KwTrue,
    KwUntil,
    KwWend,
    KwWhile,
    KwWith,
    KwXor,
};

struct TToken {
    ETok Kind = ETok::End;
    EKeyword Kw = KwNone;
    int32_t Line = 1;
    int32_t Column = 1;
    // Name: its entry in the name table; Literal: its value among the literals.
    int32_t Index = -1;
};

// The tokens of a text with the names and literal values they refer to.
struct TTokenList {
    std::vector<TToken> Tokens;
    TNameTable Names;
    std::vector<Variant> Literals;
};

// The tokens of Source, ending with one End token. Raises EVBError with a compilation error
// number (invalid character, unterminated string, bad literal) and its place.
TTokenList Tokenize(const QString& Source);

// Parses the text of a date literal or a date string ("1/2/2020", "2020-01-02 10:30",
// "10:30:00 PM", "January 2, 2020") into days since 30 December 1899; false when it is not one.
// DayFirst reads two or three numbers as day, month (and year), as locales that write the day
// first do; a first number that cannot be a month is the day in either order.
bool ParseDateText(const QString& Text, double& Days, bool DayFirst = false);

} // namespace VB
