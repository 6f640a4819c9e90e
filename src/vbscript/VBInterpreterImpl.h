#pragma once

#include "vbscript/VBInterpreter.h"
#include "vbscript/VBObjects.h"

#include <memory>
#include <new>
#include <vector>

// What the interpreter's own source files share: small helpers of the evaluator, the statement
// executor and the call machinery, and the dispatch of expression evaluation, which each of
// them inlines.

namespace VB {

// Arrays larger than this are refused (error 7) instead of exhausting memory.
constexpr int64_t MaxArrayElements = 1024 * 1024;

inline Variant VariantOf(const TNumber& Number) {
    switch (Number.Kind) {
    case TNumber::I2:
        return Variant(static_cast<int16_t>(Number.I));
    case TNumber::I4:
        return Variant(static_cast<int32_t>(Number.I));
    case TNumber::R8:
        return Variant(Number.D);
    case TNumber::Bool:
        break;
    }
    return Variant(Number.I != 0);
}

// Target = Make(), where Make builds a number: a Target that owns nothing is rebuilt in place,
// without the temporary and the move of an assignment.
template <class TMake>
void StoreScalar(Variant& Target, TMake&& Make) {
    if (!Target.Owns()) {
        std::destroy_at(&Target);
        ::new (static_cast<void*>(&Target)) Variant(Make());
    } else {
        Target = Make();
    }
}

inline bool IsLiteral(const TExpr& E) {
    return E.Kind == EExpr::Literal;
}

// A Paren node passes its inner value; the parentheses only matter for by-reference passing.
inline const TExpr& Unparen(const TExpr& E) {
    const TExpr* e = &E;
    while (e->Kind == EExpr::Paren) {
        e = e->Left.get();
    }
    return *e;
}

// Error Number with the name of E in its text ("Variable is undefined: 'x'").
EVBError UndefinedName(int32_t Number, const TExpr& E);
// A fixed-size array with the given upper bounds (lower bounds 0).
Variant MakeArray(const std::vector<int32_t>& Upper);
// The element of an array at Indices; error 9 when they do not fit its bounds.
Variant& ElementOf(Variant& Array, std::span<const int32_t> Indices);
// The lowest stack address the calls of a script that starts here may reach: the thread's
// stack bound less a reserve for native calls, or a fixed budget below here where the bound is
// not known.
uintptr_t LowestStackAddress();
// The indices Values give, each converted as CLng converts.
inline void IndicesOf(std::span<const Variant> Values, TIndices& Out) {
    for (const Variant& value : Values) {
        Out.Add(ToLong(value));
    }
}
// Converts what a statement raised into the engine's error; called inside a catch block.
EVBError ErrorOfCurrentException();

inline const TNameTarget* TInterpreter::CachedTarget(const TExpr& E, const TFrame& F) const {
    const TNameTarget& target = E.Target;
    if (target.Kind == TNameTarget::Unknown || target.Version != FNamesVersion || F.Implicit ||
        target.MeClass != (F.Me ? F.Me->Info.get() : nullptr)) {
        return nullptr;
    }
    return &target;
}

inline Variant TInterpreter::Eval(const TExpr& E, TFrame& F) {
    switch (E.Kind) {
    case EExpr::Literal:
        return E.Value;
    case EExpr::Name:
        return EvalName(E, F);
    case EExpr::Call:
        return EvalCall(E, F);
    case EExpr::Member:
        return EvalMember(E, F);
    case EExpr::Paren:
        return EvalOutOfLine(*E.Left, F);
    case EExpr::Binary: {
        TNumber number;
        if (TryNumeric(E, F, number)) {
            return VariantOf(number);
        }
        return EvalBinary(E, F);
    }
    case EExpr::Unary:
        return Unary(E.Op, EvalOutOfLine(*E.Left, F));
    case EExpr::New:
        return EvalNew(E);
    case EExpr::Me:
        if (!F.Me) {
            return MeOutsideClass();
        }
        return Variant(static_cast<IDispatch*>(F.Me));
    case EExpr::Nothing:
        return Variant(static_cast<IDispatch*>(nullptr));
    }
    return {};
}

} // namespace VB
