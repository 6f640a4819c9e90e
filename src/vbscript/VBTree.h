#pragma once

#include "platform/automation/Variant.h"
#include "vbscript/VBNodePool.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// The syntax tree of a compiled VBScript module: expressions, statements, procedures and
// classes. The tree is read-only while it runs, apart from the name resolution each name node
// caches on its first evaluation.

namespace VB {

enum class EOp : uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
    Neg,
    Not,
};

// Whether Op is one of the six comparisons Eq, Ne, Lt, Gt, Le, Ge.
inline bool IsComparison(EOp Op) {
    return Op >= EOp::Eq && Op <= EOp::Ge;
}

// Whether the comparison Op holds for A and B, by the type's own operators (so a NaN equals
// nothing). Op is a comparison.
template <class T>
bool ComparisonHolds(EOp Op, T A, T B) {
    switch (Op) {
    case EOp::Eq:
        return A == B;
    case EOp::Ne:
        return A != B;
    case EOp::Lt:
        return A < B;
    case EOp::Gt:
        return A > B;
    case EOp::Le:
        return A <= B;
    default:
        return A >= B;
    }
}

enum class EExpr : uint8_t {
    Literal, // Value
    Name,    // a plain name: Lower, Text
    Member,  // Left.Lower (Left null: the object of the enclosing With)
    Call,    // Left(Args): a call or an index
    Paren,   // (Left): passes its argument by value
    Unary,   // Op Left
    Binary,  // Left Op Right
    New,     // New Lower
    Me,
    Nothing,
};

// How a name node was resolved, cached on first evaluation.
enum class EBind : uint8_t { Unknown, Local, Field, Global, Dynamic };

struct TVarCell;
struct TNumericCode;
struct TBuiltin;
struct TProc;

// What a name that is no variable stood for when it was last called: a built-in function or
// constant, a procedure of the script, or Err. It holds while the interpreter's set of names is
// the one of Version and, inside a class, for objects of the class MeClass.
struct TNameTarget {
    enum EKind : uint8_t { Unknown, BuiltinFunction, BuiltinConstant, Procedure, ErrObject };
    EKind Kind = Unknown;
    uint32_t Version = 0;
    const void* MeClass = nullptr;
    union {
        const TBuiltin* Builtin = nullptr;
        const Variant* Constant;
        TProc* Proc;
    };
};

struct TExpr : TPooledNode {
    EExpr Kind = EExpr::Literal;
    EOp Op = EOp::Add;
    int32_t Line = 0;
    int32_t Column = 0;
    // Nesting depth of the subtree, bounded by the parser so that evaluation stays shallow.
    int32_t Depth = 1;
    Variant Value;
    QString Lower;
    QString Text;
    std::unique_ptr<TExpr> Left;
    std::unique_ptr<TExpr> Right;
    std::vector<std::unique_ptr<TExpr>> Args;

    mutable EBind Bind = EBind::Unknown;
    // Whether evaluating the subtree can change no variable (only literals, variables and
    // operators); -1 while not known.
    mutable int8_t Pure = -1;
    // How often in a row the numeric evaluation of the subtree did not apply; past a few
    // times it is no longer tried.
    mutable uint8_t NumericMisses = 0;
    // The subtree compiled for numeric evaluation, on its first numeric evaluation.
    mutable std::shared_ptr<const TNumericCode> NumericCode;
    mutable int32_t Slot = -1;
    mutable TVarCell* Global = nullptr;
    // For a member name: the dispatch id it had on the last object called, whose members are
    // described by MemberInfo (objects without type information are not remembered).
    mutable const TInterfaceInfo* MemberInfo = nullptr;
    mutable DISPID MemberId = DISPID_UNKNOWN;
    // For a name that is no variable: what it called last, so that the next call goes there
    // without looking the name up.
    mutable TNameTarget Target;
};
using PExpr = std::unique_ptr<TExpr>;

struct TStmt;
using PStmt = std::unique_ptr<TStmt>;
using TBlock = std::vector<PStmt>;

enum class EStmt : uint8_t {
    Call,    // Target: the call (Call of a name or member, or a bare name or member)
    Assign,  // Target = Value
    Set,     // Set Target = Value
    Dim,     // Dims (also Public/Private at module level)
    ReDim,   // Dims with Preserve
    Erase,   // Dims (names only)
    Const,   // Dims: Name with Value in Bounds[0]
    If,      // Branches
    Select,  // Value, Cases
    For,     // Target = Value To Limit Step StepBy: Body
    ForEach, // Target In Value: Body
    Do,      // Cond (may be null), TestAtTop, IsUntil, Body
    Exit,    // ExitKind
    OnErrorResumeNext,
    OnErrorGoto0,
    With, // Value: Body
    Nop,  // Option Explicit, Stop, declarations already taken out
};

enum class EExit : uint8_t { Do, For, Function, Sub, Property };

struct TDimItem {
    QString Lower;
    QString Text;
    bool IsArray = false;
    std::vector<PExpr> Bounds; // upper bounds of a Dim/ReDim array, or a Const's value
    int32_t Line = 0;
    int32_t Column = 0;
};

struct TBranch {
    PExpr Cond; // null for Else
    TBlock Body;
};

struct TCase {
    std::vector<PExpr> Values; // empty for Case Else
    bool IsElse = false;
    TBlock Body;
};

struct TStmt : TPooledNode {
    EStmt Kind = EStmt::Nop;
    int32_t Line = 0;
    int32_t Column = 0;
    PExpr Target;
    PExpr Value;
    PExpr Limit;
    PExpr StepBy;
    PExpr Cond;
    std::vector<TDimItem> Dims;
    std::vector<TBranch> Branches;
    std::vector<TCase> Cases;
    TBlock Body;
    bool Preserve = false;
    bool TestAtTop = false;
    bool IsUntil = false;
    bool IsCallKeyword = false;
    bool IsWend = false; // a While ... Wend loop, which Exit Do does not leave
    EExit ExitKind = EExit::Do;
};

enum class EProc : uint8_t { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct TParam {
    QString Lower;
    QString Text;
    bool ByVal = false;
    bool IsArray = false;
};

struct TProc {
    EProc Kind = EProc::Sub;
    QString Lower;
    QString Text;
    std::vector<TParam> Params;
    TBlock Body;
    bool IsPublic = true;
    bool IsDefault = false;
    int32_t Line = 0;
    // Local variables: the parameters first, then the names declared in the body; the result
    // of a function or property get has its own slot.
    QStringList Locals;
    QHash<QString, int32_t> LocalIndex;
    int32_t ResultSlot = -1;
    // Set when the module is loaded: the module the procedure came from, and whether Option
    // Explicit is in force in it.
    const struct TModule* Module = nullptr;
    bool Explicit = false;

    int32_t AddLocal(const QString& Lower) {
        auto found = LocalIndex.constFind(Lower);
        if (found != LocalIndex.constEnd()) {
            return *found;
        }
        const int32_t slot = static_cast<int32_t>(Locals.size());
        Locals.append(Lower);
        LocalIndex.insert(Lower, slot);
        return slot;
    }
};
using PProc = std::shared_ptr<TProc>;

struct TClassField {
    QString Lower;
    QString Text;
    bool IsPublic = true;
    bool IsArray = false;
    std::vector<PExpr> Bounds;
};

struct TClassDef {
    QString Lower;
    QString Text;
    std::vector<TClassField> Fields;
    std::vector<PProc> Procs;
};
using PClassDef = std::shared_ptr<TClassDef>;

// One piece of compiled code: its top-level statements and its declarations.
struct TModule {
    TBlock Body;
    std::vector<PProc> Procs;
    std::vector<PClassDef> Classes;
    bool OptionExplicit = false;
    QStringList Lines;
};
using PModule = std::shared_ptr<TModule>;

} // namespace VB
