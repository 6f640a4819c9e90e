/*
 * Turns script source text into a syntax tree. ParseModule and ParseExpression tokenize the text
 * and hand the tokens to a TParser, which reads them by recursive descent and fills a TModule with
 * module-level statements, procedures and classes. Expressions are parsed by precedence climbing
 * over the Precedence table, and statements by one method per statement kind; each method consumes
 * its own closing keywords and leaves the cursor at the end of its statement. State shared across
 * these calls decides what is legal: the procedure and class being parsed, name sets, and counters
 * for nesting, enclosing loops and single-line If. Every syntax error is thrown at once as an
 * EVBError carrying its number and the line and column of the offending token.
 */
#include "vbscript/VBParser.h"

#include "vbscript/VBErrors.h"
#include "vbscript/VBLexer.h"

#include <QSet>
#include <algorithm>

namespace VB {

namespace {

// How deeply expressions and blocks may nest; deeper code is refused before it can exhaust
// the native stack of the parser or the evaluator.
constexpr int32_t MaxNesting = 256;

// Keywords that can never be used as a name.
bool IsReserved(EKeyword Kw) {
    // Returns false only for the listed keywords, which may serve as names ("Property = 1", a
    // parameter called Step). KwNone is the Kw of a plain identifier, so ordinary names are never
    // reserved. Every other keyword, Class and Sub included, is refused by ExpectName.
    switch (Kw) {
    case KwNone:
    case KwByRef:
    case KwByVal:
    case KwDefault:
    case KwError:
    case KwExplicit:
    case KwGet:
    case KwGoto:
    case KwLet:
    case KwPreserve:
    case KwProperty:
    case KwResume:
    case KwStep:
    case KwStop:
        return false;
    default:
        return true;
    }
}

// Gives the binding strength of Tok as a binary operator and writes its EOp to Op; higher binds
// tighter. 0 means the token ends the expression, and Op is then left untouched. Mod, Is, And, Or,
// Xor, Eqv and Imp are words, so they arrive as Name tokens and are told apart by Kw. Example: in
// "a Or b And c = d", '=' (7) groups first, then And (5), then Or (4).
int Precedence(const TToken& Tok, EOp& Op) {
    switch (Tok.Kind) {
    case ETok::Caret:
        Op = EOp::Pow;
        return 14;
    case ETok::Star:
        Op = EOp::Mul;
        return 12;
    case ETok::Slash:
        Op = EOp::Div;
        return 12;
    case ETok::Backslash:
        Op = EOp::IntDiv;
        return 11;
    case ETok::Plus:
        Op = EOp::Add;
        return 9;
    case ETok::Minus:
        Op = EOp::Sub;
        return 9;
    case ETok::Amp:
        Op = EOp::Concat;
        return 8;
    case ETok::Eq:
        Op = EOp::Eq;
        return 7;
    case ETok::Ne:
        Op = EOp::Ne;
        return 7;
    case ETok::Lt:
        Op = EOp::Lt;
        return 7;
    case ETok::Gt:
        Op = EOp::Gt;
        return 7;
    case ETok::Le:
        Op = EOp::Le;
        return 7;
    case ETok::Ge:
        Op = EOp::Ge;
        return 7;
    case ETok::Name:
        switch (Tok.Kw) {
        case KwMod:
            Op = EOp::Mod;
            return 10;
        case KwIs:
            Op = EOp::Is;
            return 7;
        case KwAnd:
            Op = EOp::And;
            return 5;
        case KwOr:
            Op = EOp::Or;
            return 4;
        case KwXor:
            Op = EOp::Xor;
            return 3;
        case KwEqv:
            Op = EOp::Eqv;
            return 2;
        case KwImp:
            Op = EOp::Imp;
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Recursive-descent parser over one token list; each instance serves one call of ParseAll or
// ParseSingleExpression, since both move the module out. A copy would keep FTokens bound to the
// source object's FList.
class TParser {
public:
    // FList is declared before FTokens, so it is filled before FTokens binds to its Tokens;
    // reordering those members would bind the reference to a list not yet constructed.
    TParser(const QString& Source, TTokenList Tokens)
        : FList(std::move(Tokens))
        , FTokens(FList.Tokens)
        , FModule(std::make_shared<TModule>()) {
        // Keeps the source split into lines on the module; a '\r' before a '\n' stays at the end
        // of its line.
        FModule->Lines = Source.split(QLatin1Char('\n'));
    }

    // Reads top-level items until the End token. Line ends and colons between them are skipped, so
    // an empty source yields an empty module.
    PModule ParseAll() {
        SkipNewLines();
        while (!At(ETok::End)) {
            ParseTopLevel();
            SkipNewLines();
        }
        // Moves the module out, so this parser cannot produce another one afterwards.
        return std::move(FModule);
    }

    // Parses text that must hold exactly one expression, optionally surrounded by line ends or
    // colons, and returns it through Expr. Leftover text, as in "1 2", is
    // ErrExpectedEndOfStatement at the extra token. The module returned carries only the source
    // lines.
    PModule ParseSingleExpression(PExpr& Expr) {
        SkipNewLines();
        Expr = ParseExpr();
        SkipNewLines();
        if (!At(ETok::End)) {
            Fail(ErrExpectedEndOfStatement);
        }
        return std::move(FModule);
    }

private:
    // ---- tokens

    const TToken& Cur() const { return FTokens[FPos]; }
    // Looks Ahead tokens past the cursor, clamped to the last token, so a look past the end yields
    // the final token instead of indexing out of range.
    const TToken& Peek(size_t Ahead = 1) const {
        return FTokens[std::min(FPos + Ahead, FTokens.size() - 1)];
    }
    // The name as written and its lower-case form, shared by every occurrence of the name.
    const QString& Text(const TToken& Name) const { return FList.Names[Name.Index].Text; }
    const QString& Lower(const TToken& Name) const { return FList.Names[Name.Index].Lower; }
    // Literal values are stored once in the token list and looked up by the token's Index.
    const Variant& Value(const TToken& Literal) const {
        return FList.Literals[static_cast<size_t>(Literal.Index)];
    }
    // Gives a node of the tree the name of the token Name.
    template <class TNode>
    void SetName(TNode& Node, const TToken& Name) const {
        // Copies both the lower-case form, used by Declare and the other name checks, and the text
        // as written onto the node.
        Node.Lower = Lower(Name);
        Node.Text = Text(Name);
    }
    bool At(ETok Kind) const { return Cur().Kind == Kind; }
    bool AtKw(EKeyword Kw) const { return Cur().Kind == ETok::Name && Cur().Kw == Kw; }
    // Never moves past the last token, so once the cursor reaches the final End token, every
    // further Next leaves it there and At(ETok::End) stays true. Parsing stops only at an End
    // token, so the token list must end with one.
    void Next() {
        if (FPos + 1 < FTokens.size()) {
            ++FPos;
        }
    }
    // Consumes the token only on a match, so callers can choose a branch on the result without
    // having to rewind.
    bool Accept(ETok Kind) {
        if (At(Kind)) {
            Next();
            return true;
        }
        return false;
    }
    bool AcceptKw(EKeyword Kw) {
        if (AtKw(Kw)) {
            Next();
            return true;
        }
        return false;
    }
    // Raises error Number at the current token's position. It never returns, so a switch case may
    // end with it and need no value.
    [[noreturn]] void Fail(int32_t Number) const { FailAt(Number, Cur().Line, Cur().Column); }
    // Every parse error is thrown as an EVBError carrying the error number and position; parsing
    // stops there with no recovery.
    [[noreturn]] static void FailAt(int32_t Number, int32_t Line, int32_t Column) {
        EVBError error(Number);
        error.Line = Line;
        error.Column = Column;
        throw error;
    }
    // Declares Lower in the scope being parsed: a local of the procedure, or a name of the
    // module (its variables, constants, procedures and classes). A second declaration of a name
    // in one scope is error 1041 at Line and Column.
    void Declare(const QString& Lower, int32_t Line, int32_t Column, bool IsProc = false) {
        // A procedure name seen again is accepted silently. Only its first sighting goes through
        // the checks below, so "Sub f" and "Dim f" at module level clash in either order.
        if (IsProc && FModuleProcs.contains(Lower)) {
            return; // a procedure defined again: the last definition wins
        }
        if (IsProc) {
            FModuleProcs.insert(Lower);
        }
        // Inside a procedure, the name becomes a local of FProc. It is checked only against that
        // procedure's parameters and locals, so it may repeat a module name.
        if (FProc) {
            if (FProc->LocalIndex.contains(Lower)) {
                FailAt(ErrNameRedefined, Line, Column);
            }
            FProc->AddLocal(Lower);
            return;
        }
        if (FModuleNames.contains(Lower)) {
            FailAt(ErrNameRedefined, Line, Column);
        }
        FModuleNames.insert(Lower);
    }
    void Expect(ETok Kind, int32_t Number) {
        if (!Accept(Kind)) {
            Fail(Number);
        }
    }
    void ExpectKw(EKeyword Kw, int32_t Number) {
        if (!AcceptKw(Kw)) {
            Fail(Number);
        }
    }
    // A statement ends at a line end, a colon, the end of the text, or an "End" that closes
    // the enclosing block on the same line ("x = 1 End Sub").
    bool AtEndOfStatement() const {
        // Else ends a statement only while FSingleLineIf is above zero. In "If a Then b Else c"
        // the statement b stops at Else; in a block If, Else on the same line as a statement is no
        // end.
        return At(ETok::NewLine) || At(ETok::Colon) || At(ETok::End) || AtKw(KwEnd) ||
               (FSingleLineIf > 0 && AtKw(KwElse));
    }
    void ExpectEndOfStatement() {
        if (!AtEndOfStatement()) {
            Fail(ErrExpectedEndOfStatement);
        }
    }
    // Colons count as line breaks here, so "a = 1 : : b = 2" reads as two statements.
    void SkipNewLines() {
        while (At(ETok::NewLine) || At(ETok::Colon)) {
            Next();
        }
    }
    // Whether "Property" here begins a Property Get, Let or Set rather than naming a variable.
    bool AtPropertyDeclaration() const {
        // Property is not reserved and can name a variable, so only Property followed by Get, Let
        // or Set counts; "Property = 1" stays an assignment.
        const EKeyword next = Peek().Kind == ETok::Name ? Peek().Kw : KwNone;
        return AtKw(KwProperty) && (next == KwGet || next == KwLet || next == KwSet);
    }
    // A name as declared: any word that is not reserved.
    const TToken& ExpectName() {
        // Reserved keywords fail here, while non-reserved ones such as Step or Error are accepted
        // as names. The reference returned points into FTokens, which never changes during a
        // parse, so it stays valid after Next.
        if (!At(ETok::Name) || IsReserved(Cur().Kw)) {
            Fail(ErrExpectedIdentifier);
        }
        const TToken& token = Cur();
        Next();
        return token;
    }

    // Counts the recursive parse calls in progress (expressions, blocks, unary signs) in FNesting
    // and fails with ErrOutOfStack past MaxNesting. The destructor undoes the count, also when a
    // parse error unwinds through it.
    struct TNestGuard {
        explicit TNestGuard(TParser& P)
            : Parser(P) {
            if (++Parser.FNesting > MaxNesting) {
                Parser.Fail(ErrOutOfStack);
            }
        }
        ~TNestGuard() { --Parser.FNesting; }
        TParser& Parser;
    };

    // Creates a new expression node placed at the token At; children and depth are set by the
    // caller or by MakeWith.
    PExpr Make(EExpr Kind, const TToken& At) {
        auto expr = std::make_unique<TExpr>();
        expr->Kind = Kind;
        expr->Line = At.Line;
        expr->Column = At.Column;
        return expr;
    }
    PExpr MakeWith(EExpr Kind, const TToken& At, PExpr Left, PExpr Right = nullptr) {
        PExpr expr = Make(Kind, At);
        // Depth is one more than the deeper child: children of depth 3 and 5 give 6. It catches
        // trees that ParseRest builds in a loop without recursion, such as "a+a+…" with 300 terms,
        // which FNesting alone never sees because each right operand returns before the next
        // starts.
        int32_t depth = Left ? Left->Depth : 0;
        if (Right) {
            depth = std::max(depth, Right->Depth);
        }
        expr->Depth = depth + 1;
        if (expr->Depth > MaxNesting) {
            Fail(ErrOutOfStack);
        }
        expr->Left = std::move(Left);
        expr->Right = std::move(Right);
        return expr;
    }

    // ---- expressions

    PExpr ParseExpr(int MinPrec = 1) {
        // Precedence climbing: one unary operand, then every binary operator binding at least
        // MinPrec. MinPrec 1 takes every operator.
        TNestGuard guard(*this);
        PExpr left = ParseUnary();
        return ParseRest(std::move(left), MinPrec);
    }

    PExpr ParseUnary() {
        const TToken& start = Cur();
        // Not takes an operand parsed at precedence 7, so comparisons fall inside it and And or Or
        // stay outside: "Not a = b And c" is (Not (a = b)) And c.
        if (AcceptKw(KwNot)) {
            PExpr operand = ParseExpr(7);
            PExpr expr = MakeWith(EExpr::Unary, start, std::move(operand));
            expr->Op = EOp::Not;
            return expr;
        }
        // A sign binds tighter than any operator, '^' included: -3^2 is (-3)^2.
        if (Accept(ETok::Minus)) {
            TNestGuard guard(*this);
            PExpr operand = ParseUnary();
            PExpr expr = MakeWith(EExpr::Unary, start, std::move(operand));
            expr->Op = EOp::Neg;
            return expr;
        }
        // A plus sign is dropped and leaves no node. The guard still counts it, so a long run of
        // '+' cannot recurse without limit.
        if (Accept(ETok::Plus)) {
            TNestGuard guard(*this);
            return ParseUnary();
        }
        return ParsePostfix();
    }

    // Each operator's right side is parsed with prec + 1, so equal operators group to the left. In
    // "1 - 2 - 3", the right side reads 2 and stops at the second '-' (9 < 10), giving (1 - 2);
    // the loop then takes the next '-' to build (1 - 2) - 3. The same holds for '^', so 2^3^2 is
    // (2^3)^2.
    PExpr ParseRest(PExpr Left, int MinPrec) {
        while (true) {
            EOp op{};
            const int prec = Precedence(Cur(), op);
            // prec 0 marks a token that is not a binary operator, such as ')' or a line end, which
            // ends the expression.
            if (prec == 0 || prec < MinPrec) {
                return Left;
            }
            const TToken& opToken = Cur();
            Next();
            PExpr right = ParseExpr(prec + 1);
            Left = MakeWith(EExpr::Binary, opToken, std::move(Left), std::move(right));
            Left->Op = op;
        }
    }

    // An argument left out between commas ("MsgBox text, , title"): the callee sees it as
    // missing.
    bool AtMissingArg(ETok Closing) const { return At(ETok::Comma) || At(Closing); }
    // Stands for an omitted argument: a literal holding the COM error value DISP_E_PARAMNOTFOUND,
    // positioned at the following comma or closing token, which it does not consume.
    PExpr MissingArg() {
        PExpr expr = Make(EExpr::Literal, Cur());
        expr->Value = Variant::Error(DISP_E_PARAMNOTFOUND);
        return expr;
    }

    // "f(a,,b)" gives three arguments with the middle one missing. "f(a,)" gives two, the second
    // missing, because a comma followed by ')' still produces MissingArg before ')' is expected.
    void ParseArgs(PExpr& Call) {
        // After '(' ; reads the arguments and ')'.
        if (Accept(ETok::RParen)) {
            return;
        }
        while (true) {
            PExpr arg = AtMissingArg(ETok::RParen) ? MissingArg() : ParseExpr();
            // Argument nesting counts toward the call's Depth like a child, so a deeply nested
            // argument fails with ErrOutOfStack just as a deep operand would.
            Call->Depth = std::max(Call->Depth, arg->Depth + 1);
            if (Call->Depth > MaxNesting) {
                Fail(ErrOutOfStack);
            }
            Call->Args.push_back(std::move(arg));
            if (Accept(ETok::Comma)) {
                continue;
            }
            Expect(ETok::RParen, ErrExpectedRParen);
            return;
        }
    }

    // Parses literals, parentheses, a leading-dot member and names. Any other token, such as the
    // '*' in "a = * b", is ErrExpectedExpression.
    PExpr ParsePrimary() {
        const TToken& start = Cur();
        switch (start.Kind) {
        case ETok::Literal: {
            Next();
            PExpr expr = Make(EExpr::Literal, start);
            expr->Value = Value(start);
            return expr;
        }
        case ETok::LParen: {
            Next();
            PExpr inner = ParseExpr();
            Expect(ETok::RParen, ErrExpectedRParen);
            // The parentheses are kept as a Paren node. ParsePostfix lets a dot follow it but not
            // a call, and ParenthesizeFirstArg checks for it.
            return MakeWith(EExpr::Paren, start, std::move(inner));
        }
        case ETok::LeadingDot:
            // A member of the With object; outside any With it fails when it runs.
            Next();
            return ParseMemberName(nullptr, start);
        case ETok::Name:
            break;
        default:
            Fail(ErrExpectedExpression);
        }
        // Only Name tokens get here, since Fail ends every other case above. Words with a literal
        // meaning become nodes before the reserved check.
        switch (start.Kw) {
        case KwTrue:
        case KwFalse: {
            Next();
            PExpr expr = Make(EExpr::Literal, start);
            expr->Value = Variant(start.Kw == KwTrue);
            return expr;
        }
        case KwEmpty:
            Next();
            // Empty gets a Literal node with no Value assigned.
            return Make(EExpr::Literal, start);
        case KwNull: {
            Next();
            PExpr expr = Make(EExpr::Literal, start);
            expr->Value = Variant::Null();
            return expr;
        }
        case KwNothing:
            Next();
            return Make(EExpr::Nothing, start);
        case KwMe:
            Next();
            return Make(EExpr::Me, start);
        // New takes just a class name, with no argument list. The name is stored on the node and
        // is not checked here against any class.
        case KwNew: {
            Next();
            const TToken& name = ExpectName();
            PExpr expr = Make(EExpr::New, start);
            SetName(*expr, name);
            return expr;
        }
        default:
            break;
        }
        // Any other reserved keyword cannot start an operand ("x = Then"); non-reserved ones like
        // Error or Step become plain names.
        if (IsReserved(start.Kw)) {
            Fail(ErrExpectedExpression);
        }
        Next();
        PExpr expr = Make(EExpr::Name, start);
        SetName(*expr, start);
        return expr;
    }

    // Unlike ExpectName, a member after a dot may be any word, reserved ones included. Object is
    // null for a leading dot, meaning the With object.
    PExpr ParseMemberName(PExpr Object, const TToken& DotToken) {
        if (!At(ETok::Name)) {
            Fail(ErrExpectedIdentifier);
        }
        const TToken& name = Cur();
        Next();
        PExpr expr = MakeWith(EExpr::Member, DotToken, std::move(Object));
        SetName(*expr, name);
        return expr;
    }

    PExpr ParsePostfix() {
        PExpr expr = ParsePrimary();
        while (true) {
            // A dot may follow a name, member, call, Me or parentheses, but '(' may follow only a
            // name, member or call. So "a.b(1).c" is member c of a call of member b of a, while
            // "Me(1)" stops before its '(' and leaves it to the caller.
            if (At(ETok::Dot) && (expr->Kind == EExpr::Name || expr->Kind == EExpr::Member ||
                                  expr->Kind == EExpr::Call || expr->Kind == EExpr::Me ||
                                  expr->Kind == EExpr::Paren)) {
                const TToken& dot = Cur();
                Next();
                expr = ParseMemberName(std::move(expr), dot);
            } else if (At(ETok::LParen) &&
                       (expr->Kind == EExpr::Name || expr->Kind == EExpr::Member ||
                        expr->Kind == EExpr::Call)) {
                const TToken& paren = Cur();
                Next();
                // The call node's Left is the callee; ParseArgs fills its Args and reads up to and
                // including ')'.
                expr = MakeWith(EExpr::Call, paren, std::move(expr));
                ParseArgs(expr);
            } else {
                return expr;
            }
        }
    }

    // ---- statements

    void ParseTopLevel() {
        // Sub, Function and Class go to ParseDeclaration, as do Public or Private before Sub,
        // Function or Default, and ParseDeclaration refuses Default at module level. A Property
        // Get, Let or Set here fails because it needs a class. Anything else is one module-level
        // statement, and a statement that leaves nothing to run is dropped.
        const TToken& tok = Cur();
        if (tok.Kind == ETok::Name) {
            if (tok.Kw == KwSub || tok.Kw == KwFunction || tok.Kw == KwClass ||
                ((tok.Kw == KwPublic || tok.Kw == KwPrivate) &&
                 (Peek().Kw == KwSub || Peek().Kw == KwFunction || Peek().Kw == KwDefault))) {
                ParseDeclaration(true);
                return;
            }
            if (tok.Kw == KwProperty && AtPropertyDeclaration()) {
                Fail(ErrMustBeInClass);
            }
        }
        PStmt stmt = ParseStatement();
        if (stmt) {
            FModule->Body.push_back(std::move(stmt));
        }
    }

    // Sub, Function or Class at module level, or a member of a class.
    void ParseDeclaration(bool ModuleLevel) {
        // Public is assumed when neither scope word is given.
        bool isPublic = true;
        bool isDefault = false;
        if (AcceptKw(KwPrivate)) {
            isPublic = false;
        } else {
            AcceptKw(KwPublic);
        }
        if (AcceptKw(KwDefault)) {
            // Default is allowed only on a public member of a class; at module level or after
            // Private it is ErrSyntax.
            if (ModuleLevel || !isPublic) {
                Fail(ErrSyntax);
            }
            isDefault = true;
        }
        if (AtKw(KwClass)) {
            if (!ModuleLevel || isDefault) {
                Fail(ErrSyntax);
            }
            ParseClass();
            return;
        }
        // ParseProc reads the whole procedure through its End Sub, End Function or End Property.
        PProc proc = ParseProc(isPublic, isDefault);
        if (ModuleLevel) {
            // Only module procedures go through Declare; a class's procedures are stored on FClass
            // without it. Column 0 is the position reported for a name clash.
            Declare(proc->Lower, proc->Line, 0, true);
            FModule->Procs.push_back(std::move(proc));
        } else {
            FClass->Procs.push_back(std::move(proc));
        }
    }

    PProc ParseProc(bool IsPublic, bool IsDefault) {
        auto proc = std::make_shared<TProc>();
        proc->IsPublic = IsPublic;
        proc->IsDefault = IsDefault;
        // The scope words are already consumed, so this is the line of the Sub, Function or
        // Property keyword.
        proc->Line = Cur().Line;
        EKeyword endKw = KwSub;
        int32_t endError = ErrExpectedSub;
        // endKw and endError name the word that must follow End, so a Sub closed by "End Function"
        // fails with ErrExpectedSub.
        if (AcceptKw(KwSub)) {
            proc->Kind = EProc::Sub;
        } else if (AcceptKw(KwFunction)) {
            proc->Kind = EProc::Function;
            endKw = KwFunction;
            endError = ErrExpectedFunction;
        } else if (AtKw(KwProperty)) {
            if (!FClass) {
                Fail(ErrMustBeInClass);
            }
            Next();
            endKw = KwProperty;
            endError = ErrExpectedProperty;
            if (AcceptKw(KwGet)) {
                proc->Kind = EProc::PropertyGet;
            } else if (AcceptKw(KwLet)) {
                proc->Kind = EProc::PropertyLet;
            } else if (AcceptKw(KwSet)) {
                proc->Kind = EProc::PropertySet;
            } else {
                Fail(ErrSyntax);
            }
        } else {
            Fail(ErrExpectedStatement);
        }
        // Default applies only to a Sub, Function or Property Get; a default Property Let or Set
        // is ErrSyntax.
        if (IsDefault && proc->Kind != EProc::Function && proc->Kind != EProc::PropertyGet &&
            proc->Kind != EProc::Sub) {
            Fail(ErrSyntax);
        }
        const TToken& name = ExpectName();
        SetName(*proc, name);
        // Recorded before the '(' is consumed; it decides below whether the header must end its
        // line.
        const bool hasParams = At(ETok::LParen);
        if (Accept(ETok::LParen)) {
            if (!Accept(ETok::RParen)) {
                while (true) {
                    TParam param;
                    // A parameter is by reference unless ByVal is given; ByRef is accepted and
                    // changes nothing.
                    if (AcceptKw(KwByVal)) {
                        param.ByVal = true;
                    } else {
                        AcceptKw(KwByRef);
                    }
                    const TToken& pname = ExpectName();
                    SetName(param, pname);
                    // Only an empty "()" may follow a parameter name, marking it as an array;
                    // "a(2)" is ErrExpectedRParen.
                    if (Accept(ETok::LParen)) {
                        Expect(ETok::RParen, ErrExpectedRParen);
                        param.IsArray = true;
                    }
                    // Parameters become the first locals, in order, and a repeated name is error
                    // 1041 at its second occurrence.
                    if (proc->LocalIndex.contains(param.Lower)) {
                        FailAt(ErrNameRedefined, pname.Line, pname.Column);
                    }
                    proc->AddLocal(param.Lower);
                    proc->Params.push_back(std::move(param));
                    if (Accept(ETok::Comma)) {
                        continue;
                    }
                    Expect(ETok::RParen, ErrExpectedRParen);
                    break;
                }
            }
        }
        if (proc->Kind == EProc::Function || proc->Kind == EProc::PropertyGet) {
            // A Function or Property Get gets a local named like itself after its parameters;
            // ResultSlot keeps the index AddLocal returns for it.
            proc->ResultSlot = proc->AddLocal(proc->Lower);
        }
        // After a parameter list the body may begin on the same line ("Sub f() x = 1").
        if (!hasParams) {
            ExpectEndOfStatement();
        }
        // FProc is set while the body is parsed, so Declare puts Dim names into this procedure's
        // locals and ParseExit can check the procedure kind. The previous value is restored
        // afterwards.
        TProc* outer = FProc;
        FProc = proc.get();
        proc->Body = ParseBlock();
        FProc = outer;
        ExpectKw(KwEnd, ErrExpectedEnd);
        ExpectKw(endKw, endError);
        ExpectEndOfStatement();
        return proc;
    }

    // Reads Class Name … End Class. The class name is declared at module level. Inside, only
    // member declarations and field lists are allowed, and FClass points at the class so that
    // ParseProc accepts Property procedures.
    void ParseClass() {
        ExpectKw(KwClass, ErrExpectedClass);
        auto cls = std::make_shared<TClassDef>();
        const TToken& name = ExpectName();
        SetName(*cls, name);
        Declare(cls->Lower, name.Line, name.Column);
        ExpectEndOfStatement();
        FClass = cls.get();
        while (true) {
            SkipNewLines();
            if (AtKw(KwEnd)) {
                break;
            }
            if (At(ETok::End)) {
                Fail(ErrExpectedEnd);
            }
            // With Public or Private, the next word decides, otherwise the current one. So
            // "Private Function f" and a bare "Property Get p" are procedures, while "Public x" is
            // a field list.
            const bool scoped = AtKw(KwPublic) || AtKw(KwPrivate);
            const EKeyword after = scoped ? Peek().Kw : Cur().Kw;
            if (after == KwSub || after == KwFunction || after == KwProperty ||
                after == KwDefault) {
                ParseDeclaration(false);
                continue;
            }
            if (AtKw(KwDim) || scoped) {
                // Dim fields are public, like Public ones; only Private makes them private.
                const bool isPublic = !AtKw(KwPrivate);
                Next();
                do {
                    TClassField field;
                    const TToken& fname = ExpectName();
                    SetName(field, fname);
                    field.IsPublic = isPublic;
                    // A field may be an array with bounds given as any expressions, as in "Dim a(n
                    // + 1, 3)", or with an empty "()".
                    if (Accept(ETok::LParen)) {
                        field.IsArray = true;
                        if (!Accept(ETok::RParen)) {
                            do {
                                field.Bounds.push_back(ParseExpr());
                            } while (Accept(ETok::Comma));
                            Expect(ETok::RParen, ErrExpectedRParen);
                        }
                    }
                    cls->Fields.push_back(std::move(field));
                } while (Accept(ETok::Comma));
                ExpectEndOfStatement();
                continue;
            }
            Fail(ErrExpectedStatement);
        }
        // Reached only by the break on End; the end of the text inside a class fails above with
        // ErrExpectedEnd.
        ExpectKw(KwEnd, ErrExpectedEnd);
        ExpectKw(KwClass, ErrExpectedClass);
        ExpectEndOfStatement();
        // Cleared so that later module code is no longer read as class members; the class joins
        // the module only once it is complete.
        FClass = nullptr;
        FModule->Classes.push_back(std::move(cls));
    }

    // Statements up to a keyword that ends the enclosing block (End, Else, ElseIf, Case, Loop,
    // Next, Wend) or the end of the text; the caller checks which.
    TBlock ParseBlock() {
        // The guard bounds how deeply blocks nest, since each nested If, loop or With re-enters
        // ParseBlock through ParseStatement.
        TNestGuard guard(*this);
        TBlock block;
        while (true) {
            SkipNewLines();
            if (At(ETok::End)) {
                return block;
            }
            // The ending keywords are left unconsumed for the caller to expect: an If body stops
            // at Else or End, a Do body at Loop. A stray one, such as Next with no For, ends the
            // block early, and the caller then fails while expecting its own word.
            if (At(ETok::Name)) {
                switch (Cur().Kw) {
                case KwEnd:
                case KwElse:
                case KwElseIf:
                case KwCase:
                case KwLoop:
                case KwNext:
                case KwWend:
                    return block;
                case KwSub:
                case KwFunction:
                    // A procedure inside a block of module-level code is declared with the
                    // module, whether or not the block runs.
                    if (FProc || FClass) {
                        Fail(ErrSyntax);
                    }
                    ParseDeclaration(true);
                    continue;
                case KwClass:
                    // Classes may be declared only by ParseTopLevel, outside every block.
                    Fail(ErrSyntax);
                case KwProperty:
                    if (AtPropertyDeclaration()) {
                        Fail(ErrSyntax);
                    }
                    break;
                case KwPublic:
                case KwPrivate:
                    // Public and Private are refused in a procedure and wherever FBlockDepth is
                    // above zero, that is, in a block belonging to a statement that ParseBlock is
                    // itself parsing.
                    if (FProc || FBlockDepth > 0) {
                        Fail(ErrSyntax);
                    }
                    break;
                default:
                    break;
                }
            }
            // FBlockDepth counts statements being parsed by ParseBlock or ParseLineStatements;
            // Option Explicit and the check above use it to tell top-level code from nested code.
            ++FBlockDepth;
            PStmt stmt = ParseStatement();
            --FBlockDepth;
            if (stmt) {
                block.push_back(std::move(stmt));
            }
        }
    }

    // Creates a statement node at the token At; the parse methods fill the fields their kind uses.
    PStmt NewStmt(EStmt Kind, const TToken& At) {
        auto stmt = std::make_unique<TStmt>();
        stmt->Kind = Kind;
        stmt->Line = At.Line;
        stmt->Column = At.Column;
        return stmt;
    }

    // One statement; null for one that leaves nothing to run.
    PStmt ParseStatement() {
        // A leading dot starts a With-member call or assignment, as in ".Name = 1".
        const TToken& start = Cur();
        if (start.Kind == ETok::LeadingDot) {
            return ParseCallOrAssign(start, false);
        }
        // Only words can start a statement; a literal or operator there is ErrExpectedStatement.
        if (start.Kind != ETok::Name) {
            Fail(ErrExpectedStatement);
        }
        switch (start.Kw) {
        case KwDim:
        case KwPublic:
        case KwPrivate:
            Next();
            // "Public Const" and "Private Const" declare constants, but "Dim Const" is
            // ErrExpectedIdentifier; otherwise the scope word starts a variable list.
            if (AtKw(KwConst)) {
                if (start.Kw == KwDim) {
                    Fail(ErrExpectedIdentifier);
                }
                return ParseConst(start);
            }
            return ParseDim(start);
        case KwConst:
            return ParseConst(start);
        case KwReDim:
            return ParseReDim(start);
        // Erase takes exactly one name; "Erase a, b" stops at the comma with
        // ErrExpectedEndOfStatement.
        case KwErase: {
            Next();
            PStmt stmt = NewStmt(EStmt::Erase, start);
            TDimItem item;
            const TToken& name = ExpectName();
            SetName(item, name);
            stmt->Dims.push_back(std::move(item));
            ExpectEndOfStatement();
            return stmt;
        }
        case KwSet: {
            Next();
            PStmt stmt = NewStmt(EStmt::Set, start);
            // The target is parsed as a postfix chain, not a full expression, so the '=' after it
            // is not taken as a comparison.
            stmt->Target = ParsePostfix();
            CheckAssignable(*stmt->Target);
            Expect(ETok::Eq, ErrExpectedEq);
            stmt->Value = ParseExpr();
            ExpectEndOfStatement();
            return stmt;
        }
        case KwLet:
            Next();
            // Let is optional. The statement is positioned at the token after it, and a call
            // without '=' is accepted here too.
            return ParseCallOrAssign(Cur(), false);
        case KwCall:
            Next();
            return ParseCallOrAssign(start, true);
        case KwIf:
            return ParseIf(start);
        case KwSelect:
            return ParseSelect(start);
        case KwFor:
            return ParseFor(start);
        case KwDo:
            return ParseDo(start);
        // While … Wend is stored as a Do node tested at the top, with IsWend set. It is not
        // counted in FDos, so Exit Do inside it is ErrInvalidExit.
        case KwWhile: {
            Next();
            PStmt stmt = NewStmt(EStmt::Do, start);
            stmt->Cond = ParseExpr();
            stmt->TestAtTop = true;
            stmt->IsWend = true;
            ExpectEndOfStatement();
            stmt->Body = ParseBlock();
            ExpectKw(KwWend, ErrExpectedWend);
            return stmt;
        }
        case KwExit:
            return ParseExit(start);
        case KwOn: {
            Next();
            ExpectKw(KwError, ErrSyntax);
            if (AcceptKw(KwResume)) {
                ExpectKw(KwNext, ErrSyntax);
                ExpectEndOfStatement();
                return NewStmt(EStmt::OnErrorResumeNext, start);
            }
            ExpectKw(KwGoto, ErrSyntax);
            // Only a literal of Variant type VT_I2 equal to 0 passes, so "On Error Goto 1" or a
            // label name is ErrSyntax.
            if (!At(ETok::Literal) || Value(Cur()).VType() != VT_I2 || Value(Cur()).VI2() != 0) {
                Fail(ErrSyntax);
            }
            Next();
            ExpectEndOfStatement();
            return NewStmt(EStmt::OnErrorGoto0, start);
        }
        case KwWith: {
            Next();
            PStmt stmt = NewStmt(EStmt::With, start);
            stmt->Value = ParseExpr();
            ExpectEndOfStatement();
            stmt->Body = ParseBlock();
            ExpectKw(KwEnd, ErrExpectedEnd);
            ExpectKw(KwWith, ErrExpectedWith);
            return stmt;
        }
        case KwOption:
            Next();
            ExpectKw(KwExplicit, ErrSyntax);
            ExpectEndOfStatement();
            // Option Explicit is accepted only as a module-level statement outside any block; it
            // becomes a flag on the module and leaves no statement.
            if (FProc || FBlockDepth > 0) {
                Fail(ErrSyntax);
            }
            FModule->OptionExplicit = true;
            return nullptr;
        // Stop is read and dropped; null tells callers there is nothing to store.
        case KwStop:
            Next();
            ExpectEndOfStatement();
            return nullptr;
        // Me and the non-reserved keywords can begin a call or an assignment ("Me.x = 1", "Error =
        // 2"). KwNone is the Kw of a plain name, so every ordinary statement, such as "x = 1" or
        // "f a", is handled here.
        case KwMe:
        case KwNone:
        case KwError:
        case KwExplicit:
        case KwGet:
        case KwPreserve:
        case KwProperty:
        case KwDefault:
        case KwStep:
        case KwResume:
        case KwGoto:
        case KwByRef:
        case KwByVal:
            return ParseCallOrAssign(start, false);
        // Any other keyword out of place, such as a stray Then or Loop at module level, is
        // ErrExpectedStatement.
        default:
            Fail(ErrExpectedStatement);
        }
    }

    // Assignable targets are a name, a member, or a call form, which is how "a(1)" in "a(1) = 2"
    // is parsed; "Me = x" or "(a) = 1" is ErrSyntax.
    void CheckAssignable(const TExpr& Target) {
        if (Target.Kind != EExpr::Name && Target.Kind != EExpr::Member &&
            Target.Kind != EExpr::Call) {
            Fail(ErrSyntax);
        }
    }

    // Reads a postfix chain first. An '=' after it makes an assignment; anything else makes a call
    // statement whose Target is always a Call node.
    PStmt ParseCallOrAssign(const TToken& Start, bool CallKeyword) {
        PExpr target = ParsePostfix();
        // With the Call keyword, an '=' does not make an assignment; it fails below as
        // ErrExpectedEndOfStatement.
        if (!CallKeyword && At(ETok::Eq)) {
            CheckAssignable(*target);
            Next();
            PStmt stmt = NewStmt(EStmt::Assign, Start);
            stmt->Target = std::move(target);
            stmt->Value = ParseExpr();
            ExpectEndOfStatement();
            return stmt;
        }
        // Me alone, with nothing callable after it, cannot be a statement.
        if (target->Kind != EExpr::Name && target->Kind != EExpr::Member &&
            target->Kind != EExpr::Call) {
            Fail(ErrExpectedStatement);
        }
        PStmt stmt = NewStmt(EStmt::Call, Start);
        stmt->IsCallKeyword = CallKeyword;
        if (AtEndOfStatement()) {
            // "Name(x)" as a statement passes x by value, as the parentheses belong to it.
            if (!CallKeyword && target->Kind == EExpr::Call && target->Args.size() == 1) {
                ParenthesizeFirstArg(*target);
            }
            // A name or member alone, as in "DoIt" or "obj.Run", is wrapped in a Call with no
            // arguments, so every call statement has the same shape.
            if (target->Kind != EExpr::Call) {
                PExpr call = MakeWith(EExpr::Call, Start, std::move(target));
                target = std::move(call);
            }
            stmt->Target = std::move(target);
            return stmt;
        }
        // "Call f a" is refused: with Call, the arguments must be in parentheses.
        if (CallKeyword) {
            Fail(ErrExpectedEndOfStatement);
        }
        // Arguments without parentheses. "Name (a) op b, c" is read as the arguments
        // "(a) op b" and "c".
        PExpr call;
        // Trace for "f (a) + 1, c": the postfix chain read "f (a)" as a call with one argument.
        // That argument is wrapped as (a), the call is taken apart, and ParseRest continues from
        // (a) to give "(a) + 1" as the first argument. The comma then leads to c.
        if (target->Kind == EExpr::Call && target->Args.size() == 1) {
            ParenthesizeFirstArg(*target);
            PExpr first = std::move(target->Args[0]);
            target->Args.clear();
            PExpr callee = std::move(target->Left);
            call = MakeWith(EExpr::Call, Start, std::move(callee));
            call->Args.push_back(ParseRest(std::move(first), 1));
            if (!AtEndOfStatement()) {
                Expect(ETok::Comma, ErrExpectedEndOfStatement);
            }
        } else if (target->Kind == EExpr::Call) {
            Fail(ErrExpectedEndOfStatement);
        } else {
            call = MakeWith(EExpr::Call, Start, std::move(target));
        }
        // A comma with nothing before it gives a missing argument ("f a, , b"); a comma that ends
        // the line ("f a,") is ErrExpectedExpression.
        while (!AtEndOfStatement()) {
            PExpr arg = At(ETok::Comma) ? MissingArg() : ParseExpr();
            call->Args.push_back(std::move(arg));
            if (At(ETok::Comma) && (Peek().Kind == ETok::NewLine || Peek().Kind == ETok::End ||
                                    Peek().Kind == ETok::Colon)) {
                Fail(ErrExpectedExpression);
            }
            if (AtEndOfStatement()) {
                break;
            }
            Expect(ETok::Comma, ErrExpectedEndOfStatement);
        }
        stmt->Target = std::move(call);
        return stmt;
    }

    // Wraps argument 0 in a Paren node at the argument's own position unless it already is one, so
    // "f((x))" keeps a single Paren. Make reads only Line and Column from the temporary token.
    void ParenthesizeFirstArg(TExpr& Call) {
        PExpr& arg = Call.Args[0];
        if (arg->Kind == EExpr::Paren) {
            return;
        }
        TToken at;
        at.Line = arg->Line;
        at.Column = arg->Column;
        arg = MakeWith(EExpr::Paren, at, std::move(arg));
    }

    // Reads items of the form "name", "name()" or "name(b1, b2, …)" separated by commas, then the
    // end of the statement. Each item's position is taken before its name, so name clashes are
    // reported there.
    std::vector<TDimItem> ParseDimItems(bool AllowExpressions) {
        std::vector<TDimItem> items;
        do {
            TDimItem item;
            item.Line = Cur().Line;
            item.Column = Cur().Column;
            const TToken& name = ExpectName();
            SetName(item, name);
            if (Accept(ETok::LParen)) {
                item.IsArray = true;
                if (!Accept(ETok::RParen)) {
                    do {
                        // For Dim, a bound must start with a literal or a name, so "Dim a(-1)" is
                        // ErrExpectedInteger. Only the first token is tested; "Dim a(n + 1)"
                        // passes.
                        if (!AllowExpressions && !At(ETok::Literal) && !At(ETok::Name)) {
                            Fail(ErrExpectedInteger);
                        }
                        item.Bounds.push_back(ParseExpr());
                    } while (Accept(ETok::Comma));
                    Expect(ETok::RParen, ErrExpectedRParen);
                }
            }
            items.push_back(std::move(item));
        } while (Accept(ETok::Comma));
        ExpectEndOfStatement();
        return items;
    }

    PStmt ParseDim(const TToken& Start) {
        PStmt stmt = NewStmt(EStmt::Dim, Start);
        // Names are declared in order after the whole list is read, so "Dim a, a" fails with 1041
        // at the second a.
        stmt->Dims = ParseDimItems(false);
        for (const TDimItem& item : stmt->Dims) {
            Declare(item.Lower, item.Line, item.Column);
        }
        return stmt;
    }

    PStmt ParseReDim(const TToken& Start) {
        Next();
        PStmt stmt = NewStmt(EStmt::ReDim, Start);
        stmt->Preserve = AcceptKw(KwPreserve);
        stmt->Dims = ParseDimItems(true);
        for (const TDimItem& item : stmt->Dims) {
            // Each ReDim item needs bounds, so "ReDim a" and "ReDim a()" are ErrExpectedLParen.
            // ReDim declares nothing.
            if (!item.IsArray || item.Bounds.empty()) {
                Fail(ErrExpectedLParen);
            }
        }
        return stmt;
    }

    // Start is either Const itself or the Public or Private before it; in both cases the Const
    // keyword is consumed here.
    PStmt ParseConst(const TToken& Start) {
        ExpectKw(KwConst, ErrSyntax);
        PStmt stmt = NewStmt(EStmt::Const, Start);
        do {
            TDimItem item;
            item.Line = Cur().Line;
            item.Column = Cur().Column;
            const TToken& name = ExpectName();
            SetName(item, name);
            Expect(ETok::Eq, ErrExpectedEq);
            // The value expression is kept as the item's only Bounds entry.
            item.Bounds.push_back(ParseExpr());
            // Each name is declared as soon as it is read, so "Const a = 1, a = 2" fails at the
            // second a.
            Declare(item.Lower, item.Line, item.Column);
            stmt->Dims.push_back(std::move(item));
        } while (Accept(ETok::Comma));
        ExpectEndOfStatement();
        return stmt;
    }

    // If cond Then followed by more on the same line is the single-line form. Otherwise it is a
    // block If with ElseIf and Else branches, closed by End If. Each branch is a TBranch, and the
    // Else branch has no Cond.
    PStmt ParseIf(const TToken& Start) {
        Next();
        PStmt stmt = NewStmt(EStmt::If, Start);
        TBranch first;
        first.Cond = ParseExpr();
        ExpectKw(KwThen, ErrExpectedThen);
        if (!At(ETok::NewLine) && !At(ETok::End)) {
            // Single-line form: statements up to the end of the line, and an Else part. A colon
            // right after Then ("If x Then : y") starts the single-line form too.
            ++FSingleLineIf;
            // FSingleLineIf lets Else end the statement before it. It is a counter, so in "If a
            // Then If b Then c Else d" the inner If, being innermost, takes the Else.
            first.Body = ParseLineStatements();
            stmt->Branches.push_back(std::move(first));
            if (AcceptKw(KwElse)) {
                TBranch otherwise;
                otherwise.Body = ParseLineStatements();
                stmt->Branches.push_back(std::move(otherwise));
            }
            --FSingleLineIf;
            if (AtKw(KwEnd) && Peek().Kw == KwIf) { // tolerated: "If a Then b End If"
                Next();
                Next();
            }
            // After the single-line form, only a line end, colon, End or the end of the text may
            // follow, which lets it close a one-line procedure such as "Sub f() If a Then b End
            // Sub".
            ExpectEndOfStatement();
            return stmt;
        }
        first.Body = ParseBlock();
        stmt->Branches.push_back(std::move(first));
        while (true) {
            // ElseIf may appear any number of times, and a statement may follow its Then on the
            // same line, since ParseBlock does not require a line end first.
            if (AcceptKw(KwElseIf)) {
                TBranch branch;
                branch.Cond = ParseExpr();
                ExpectKw(KwThen, ErrExpectedThen);
                branch.Body = ParseBlock();
                stmt->Branches.push_back(std::move(branch));
                continue;
            }
            // Else must be the last branch: End If is expected right after its block.
            if (AcceptKw(KwElse)) {
                TBranch branch;
                branch.Body = ParseBlock();
                stmt->Branches.push_back(std::move(branch));
                ExpectKw(KwEnd, ErrExpectedEnd);
                ExpectKw(KwIf, ErrExpectedIf);
                return stmt;
            }
            // Without Else, the chain ends here; a block that stopped on another word, such as
            // Loop, fails with ErrExpectedEnd.
            ExpectKw(KwEnd, ErrExpectedEnd);
            ExpectKw(KwIf, ErrExpectedIf);
            return stmt;
        }
    }

    // The statements of one line of a single-line If: up to the end of the line or Else.
    TBlock ParseLineStatements() {
        // Colons separate statements. An End keyword stops the list without being consumed,
        // leaving "End If" to ParseIf or "End Sub" to the enclosing procedure.
        TNestGuard guard(*this);
        TBlock block;
        while (true) {
            if (At(ETok::NewLine) || At(ETok::End) || AtKw(KwElse)) {
                return block;
            }
            if (Accept(ETok::Colon)) {
                continue;
            }
            if (AtKw(KwEnd)) {
                return block; // "End If", or the End of the enclosing block
            }
            // FBlockDepth is raised as in ParseBlock, so Option Explicit inside a single-line If
            // is refused.
            ++FBlockDepth;
            PStmt stmt = ParseStatement();
            --FBlockDepth;
            if (stmt) {
                block.push_back(std::move(stmt));
            }
        }
    }

    // Parses Select Case expr, then Case clauses up to End Select; each clause holds its values or
    // is Case Else.
    PStmt ParseSelect(const TToken& Start) {
        Next();
        ExpectKw(KwCase, ErrExpectedCase);
        PStmt stmt = NewStmt(EStmt::Select, Start);
        stmt->Value = ParseExpr();
        ExpectEndOfStatement();
        // Only line ends and colons may come between the header and the first Case. A statement
        // there leaves AcceptKw(KwCase) false and fails with ErrExpectedCase.
        SkipNewLines();
        while (AcceptKw(KwCase)) {
            TCase clause;
            if (AcceptKw(KwElse)) {
                clause.IsElse = true;
            } else {
                // Values are comma-separated full expressions, so "Case 1, 2, x + 1" stores three.
                do {
                    clause.Values.push_back(ParseExpr());
                } while (Accept(ETok::Comma));
            }
            // A statement may follow the values on the same line, with or without a colon.
            clause.Body = ParseBlock();
            // Case Else ends the clause list. Another Case after it stops its block and then fails
            // with ErrExpectedCase, since End is not next.
            const bool wasElse = clause.IsElse;
            stmt->Cases.push_back(std::move(clause));
            if (wasElse) {
                break;
            }
        }
        // The last clause's block must have stopped at End; any other ending word, such as Loop,
        // is ErrExpectedCase.
        if (!AtKw(KwEnd)) {
            Fail(ErrExpectedCase);
        }
        ExpectKw(KwEnd, ErrExpectedEnd);
        ExpectKw(KwSelect, ErrExpectedSelect);
        return stmt;
    }

    // Parses For Each var In expr, or For var = start To limit with an optional Step; both forms
    // share ParseForBody. The loop variable is stored as a Name target and is not declared.
    PStmt ParseFor(const TToken& Start) {
        Next();
        if (AcceptKw(KwEach)) {
            PStmt stmt = NewStmt(EStmt::ForEach, Start);
            const TToken& var = ExpectName();
            stmt->Target = Make(EExpr::Name, var);
            SetName(*stmt->Target, var);
            ExpectKw(KwIn, ErrExpectedIn);
            stmt->Value = ParseExpr();
            ExpectEndOfStatement();
            ParseForBody(*stmt);
            return stmt;
        }
        PStmt stmt = NewStmt(EStmt::For, Start);
        // Checked before ExpectName so that a keyword used as the loop variable reports
        // ErrInvalidForVar instead of ErrExpectedIdentifier.
        if (!At(ETok::Name) || IsReserved(Cur().Kw)) {
            Fail(ErrInvalidForVar);
        }
        const TToken& var = ExpectName();
        stmt->Target = Make(EExpr::Name, var);
        SetName(*stmt->Target, var);
        Expect(ETok::Eq, ErrExpectedEq);
        stmt->Value = ParseExpr();
        ExpectKw(KwTo, ErrExpectedTo);
        stmt->Limit = ParseExpr();
        if (AcceptKw(KwStep)) {
            // StepBy stays null when no Step is given.
            stmt->StepBy = ParseExpr();
        }
        ExpectEndOfStatement();
        ParseForBody(*stmt);
        return stmt;
    }

    void ParseForBody(TStmt& Stmt) {
        // FFors counts the For loops being parsed, so Exit For is valid only inside one. It is
        // lowered again before Next is expected.
        ++FFors;
        Stmt.Body = ParseBlock();
        --FFors;
        ExpectKw(KwNext, ErrExpectedNext);
        // A name after Next is skipped without being compared to the loop variable; Next alone is
        // also accepted.
        if (At(ETok::Name) && !IsReserved(Cur().Kw)) {
            Next(); // the loop variable's name after Next
        }
    }

    // Parses Do [While|Until cond] … Loop [While|Until cond], with the condition at either end but
    // not both. With neither, Cond stays null.
    PStmt ParseDo(const TToken& Start) {
        Next();
        PStmt stmt = NewStmt(EStmt::Do, Start);
        if (AtKw(KwWhile) || AtKw(KwUntil)) {
            stmt->IsUntil = AtKw(KwUntil);
            Next();
            stmt->TestAtTop = true;
            stmt->Cond = ParseExpr();
        }
        // Anything else after Do, as in "Do x < 3", is ErrExpectedWhileUntil.
        if (!AtEndOfStatement()) {
            Fail(ErrExpectedWhileUntil);
        }
        ++FDos;
        stmt->Body = ParseBlock();
        --FDos;
        ExpectKw(KwLoop, ErrExpectedLoop);
        if (AtKw(KwWhile) || AtKw(KwUntil)) {
            // A condition at both ends, as in "Do While a … Loop Until b", fails with
            // ErrExpectedEndOfStatement at the second While or Until.
            if (stmt->Cond) {
                Fail(ErrExpectedEndOfStatement);
            }
            stmt->IsUntil = AtKw(KwUntil);
            Next();
            stmt->TestAtTop = false;
            stmt->Cond = ParseExpr();
        }
        ExpectEndOfStatement();
        return stmt;
    }

    // Exit must name a construct the parser is inside: Do needs FDos, For needs FFors, Function
    // and Sub the matching procedure kind, Property any Property procedure. Otherwise, or with no
    // word after Exit, it is ErrInvalidExit.
    PStmt ParseExit(const TToken& Start) {
        Next();
        PStmt stmt = NewStmt(EStmt::Exit, Start);
        const EKeyword kw = Cur().Kind == ETok::Name ? Cur().Kw : KwNone;
        bool valid = false;
        switch (kw) {
        case KwDo:
            stmt->ExitKind = EExit::Do;
            valid = FDos > 0;
            break;
        case KwFor:
            stmt->ExitKind = EExit::For;
            valid = FFors > 0;
            break;
        case KwFunction:
            stmt->ExitKind = EExit::Function;
            valid = FProc && FProc->Kind == EProc::Function;
            break;
        case KwSub:
            stmt->ExitKind = EExit::Sub;
            valid = FProc && FProc->Kind == EProc::Sub;
            break;
        case KwProperty:
            stmt->ExitKind = EExit::Property;
            // Property procedures are every kind other than Sub and Function.
            valid = FProc && FProc->Kind != EProc::Sub && FProc->Kind != EProc::Function;
            break;
        default:
            Fail(ErrInvalidExit);
        }
        if (!valid) {
            Fail(ErrInvalidExit);
        }
        Next();
        ExpectEndOfStatement();
        return stmt;
    }

    // Owns the tokens together with their name and literal tables; tokens refer into the tables by
    // Index.
    TTokenList FList;
    const std::vector<TToken>& FTokens; // FList's

    // Index of the current token; Next keeps it at most at the last token.
    size_t FPos = 0;
    PModule FModule;
    // The procedure whose body is being parsed, or null; it decides where Declare puts names and
    // which Exit forms are valid.
    TProc* FProc = nullptr;
    // The class being parsed, or null; it is set only between Class and End Class.
    TClassDef* FClass = nullptr;
    QSet<QString> FModuleNames; // names declared at module level
    QSet<QString> FModuleProcs; // the procedures among them
    // Number of TNestGuard objects currently alive.
    int32_t FNesting = 0;
    // Statements being parsed by ParseBlock or ParseLineStatements; zero for a module-level
    // statement.
    int32_t FBlockDepth = 0;
    // Single-line If forms open around the cursor; while this is above zero, Else ends a
    // statement.
    int32_t FSingleLineIf = 0;
    // Do and For loops open around the cursor, which Exit Do and Exit For require.
    int32_t FDos = 0;
    int32_t FFors = 0;
};

} // namespace

// Tokenizes and parses a whole module; parse errors propagate as EVBError with the line and column
// of the offending token.
PModule ParseModule(const QString& Source) {
    TParser parser(Source, Tokenize(Source));
    return parser.ParseAll();
}

// Does the same for text holding one expression, returned through Expr; trailing text fails.
PModule ParseExpression(const QString& Source, PExpr& Expr) {
    TParser parser(Source, Tokenize(Source));
    return parser.ParseSingleExpression(Expr);
}

} // namespace VB
