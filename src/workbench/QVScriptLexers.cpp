/*
 * Supplies the script editor's colouring, with both languages drawn from one shared palette. For
 * VBScript, a lexer subclass drives the component's built-in "vbscript" scanner, supplying three
 * word lists and a colour per style. For JScript, the component's JavaScript lexer is recoloured.
 * MakeScriptLexer picks one of the two, gives every style the caller's font and makes the keyword
 * style bold. ScriptLanguageOfFile and ScriptLanguageName convert between files, the enum and
 * display names.
 */
#include "workbench/QVScriptLexers.h"

#include "pop/UnitQVScreenPop.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerjavascript.h>

namespace {

// The colours both languages share, so a rule reads the same in either.
const QColor CommentColour(0x00, 0x80, 0x00);
const QColor KeywordColour(0x00, 0x00, 0xB0);
const QColor StringColour(0xA3, 0x15, 0x15);
const QColor NumberColour(0x09, 0x86, 0x58);
const QColor BuiltinColour(0x26, 0x7F, 0x99);
const QColor ConstantColour(0x80, 0x00, 0x80);
const QColor PlainColour(0x00, 0x00, 0x00);

// The styles of the editing component's VBScript lexer ("vbscript").
enum TVBStyle {
    // These numbers must equal the style numbers the component's vbscript scanner emits, because
    // defaultColor and description switch on them. VBLastStyle is the highest index that
    // description accepts.
    VBDefault = 0,
    VBComment = 1,
    VBNumber = 2,
    VBKeyword = 3,
    VBString = 4,
    VBPreprocessor = 5,
    VBOperator = 6,
    VBIdentifier = 7,
    VBDate = 8,
    VBStringEol = 9,
    VBBuiltin = 10,
    VBConstant = 11,
    VBKeyword4 = 12,
    VBLastStyle = 22,
};

// VBScript through the editing component's own VBScript lexer, which compares words in lower
// case: statements and operators, the built-in functions, and the vb constants.
class TVBScriptLexer : public QsciLexer {
public:
    const char* language() const override { return "VBScript"; }
    // Naming the built-in lexer puts all scanning in the component. This class supplies only
    // words, names and colours.
    const char* lexer() const override { return "vbscript"; }

    // Sets are numbered from 1: set 1 is drawn as VBKeyword, set 2 as VBBuiltin and set 3 as
    // VBConstant. Every word is lower case because the scanner lowers words before comparing them.
    // Any other set gets nullptr, so no word takes VBKeyword4.
    const char* keywords(int Set) const override {
        switch (Set) {
        case 1:
            return "and as byref byval call case class const dim do each else elseif empty end "
                   "eqv erase error exit explicit false for function get goto if imp in is let "
                   "loop me mod new next not nothing null on option or preserve private property "
                   "public randomize redim rem resume select set step stop sub then to true until "
                   "wend while with xor";
        case 2:
            return "abs array asc atn cbool cbyte ccur cdate cdbl chr cint clng cos createobject "
                   "csng cstr date dateadd datediff datepart dateserial datevalue day escape eval "
                   "exp filter fix formatcurrency formatdatetime formatnumber formatpercent "
                   "getobject getref hex hour inputbox instr instrrev int isarray isdate isempty "
                   "isnull isnumeric isobject join lbound lcase left len log ltrim mid minute "
                   "month "
                   "monthname msgbox now oct replace rgb right rnd round rtrim scriptengine second "
                   "sgn sin space split sqr strcomp string strreverse tan time timer timeserial "
                   "timevalue trim typename ubound ucase unescape vartype weekday weekdayname year";
        case 3:
            return "vbcrlf vbcr vblf vbtab vbnewline vbnullstring vbnullchar vbokonly vbokcancel "
                   "vbabortretryignore vbyesnocancel vbyesno vbretrycancel vbcritical vbquestion "
                   "vbexclamation vbinformation vbok vbcancel vbabort vbretry vbignore vbyes vbno "
                   "vbtrue vbfalse vbbinarycompare vbtextcompare vbempty vbnull vbinteger vblong "
                   "vbsingle vbdouble vbcurrency vbdate vbstring vbobject vberror vbboolean "
                   "vbvariant vbbyte vbarray vbobjecterror";
        default:
            return nullptr;
        }
    }

    QString description(int Style) const override {
        // The table holds 23 names, one for each style from 0 to VBLastStyle, so the bounds check
        // keeps every index inside it. Styles outside the range get an empty description.
        static const char* const names[] = {
            "Default",      "Comment",   "Number",        "Keyword",       "String",
            "Preprocessor", "Operator",  "Identifier",    "Date",          "Unclosed string",
            "Function",     "Constant",  "Keyword set 4", "Constant",      "Assembler",
            "Label",        "Error",     "Hex number",    "Binary number", "Comment block",
            "Doc line",     "Doc block", "Doc keyword",
        };
        return Style >= 0 && Style <= VBLastStyle ? QString::fromLatin1(names[Style]) : QString();
    }

    QColor defaultColor(int Style) const override {
        switch (Style) {
        case VBComment:
            return CommentColour;
        case VBKeyword:
            return KeywordColour;
        case VBString:
        case VBStringEol:
            return StringColour;
        case VBNumber:
        case VBDate:
            return NumberColour;
        case VBBuiltin:
            return BuiltinColour;
        case VBConstant:
            return ConstantColour;
        // Styles without their own case, such as operators, identifiers, preprocessor lines and
        // VBKeyword4, are drawn in PlainColour.
        default:
            return PlainColour;
        }
    }
};

// Only the styles named here are recoloured; every other JavaScript style keeps the component
// lexer's default. Regular-expression literals take the string colour, and operators and
// identifiers are set to plain black.
void ColourJScript(QsciLexerJavaScript& Lexer) {
    for (int style : {QsciLexerJavaScript::Comment, QsciLexerJavaScript::CommentLine,
                      QsciLexerJavaScript::CommentDoc, QsciLexerJavaScript::CommentLineDoc}) {
        Lexer.setColor(CommentColour, style);
    }
    Lexer.setColor(KeywordColour, QsciLexerJavaScript::Keyword);
    for (int style : {QsciLexerJavaScript::DoubleQuotedString,
                      QsciLexerJavaScript::SingleQuotedString, QsciLexerJavaScript::Regex}) {
        Lexer.setColor(StringColour, style);
    }
    Lexer.setColor(NumberColour, QsciLexerJavaScript::Number);
    Lexer.setColor(PlainColour, QsciLexerJavaScript::Operator);
    Lexer.setColor(PlainColour, QsciLexerJavaScript::Identifier);
}

} // namespace

TScriptLanguage ScriptLanguageOfFile(const QString& Path) {
    // The answer from RuleFileLanguage must be exactly "JScript" to choose JScript; any other
    // answer gives VBScript.
    return RuleFileLanguage(Path) == QLatin1String("JScript") ? TScriptLanguage::JScript
                                                              : TScriptLanguage::VBScript;
}

QString ScriptLanguageName(TScriptLanguage Language) {
    return Language == TScriptLanguage::JScript ? QStringLiteral("JScript")
                                                : QStringLiteral("VBScript");
}

std::unique_ptr<QsciLexer> MakeScriptLexer(TScriptLanguage Language, const QFont& Font) {
    std::unique_ptr<QsciLexer> lexer;
    if (Language == TScriptLanguage::JScript) {
        auto js = std::make_unique<QsciLexerJavaScript>();
        ColourJScript(*js);
        lexer = std::move(js);
    } else {
        lexer = std::make_unique<TVBScriptLexer>();
    }
    lexer->setDefaultFont(Font);
    // A style of -1 applies the font to every style. It must come before the bold keyword font
    // below, because setting all styles afterwards would undo the bold.
    lexer->setFont(Font, -1);
    // Keywords stand out by weight as well as colour.
    QFont bold = Font;
    bold.setBold(true);
    // The keyword style differs by lexer: the JavaScript lexer's Keyword for JScript, and
    // VBKeyword for VBScript. Built-ins and constants keep their regular weight.
    lexer->setFont(bold, Language == TScriptLanguage::JScript ? int(QsciLexerJavaScript::Keyword)
                                                              : int(VBKeyword));
    return lexer;
}
