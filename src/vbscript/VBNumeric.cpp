// The numeric fast paths of the operators: pure arithmetic and comparisons of Integer, Long and
// Double values compiled into steps run without variants, and the binary operators on values.
#include "vbscript/VBInterpreterImpl.h"
#include "vbscript/VBValue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace VB {

namespace {

bool IsSmallInt(VARTYPE Type) {
    return Type == VT_I2 || Type == VT_I4;
}

int64_t SmallInt(const Variant& Value) {
    return Value.VType() == VT_I2 ? Value.VI2() : Value.VI4();
}

bool NumberOf(const Variant& Value, TNumber& Out) {
    switch (Value.VType()) {
    case VT_I2:
        Out.Kind = TNumber::I2;
        Out.I = Value.VI2();
        return true;
    case VT_I4:
        Out.Kind = TNumber::I4;
        Out.I = Value.VI4();
        return true;
    case VT_R8:
        Out.Kind = TNumber::R8;
        Out.D = Value.VR8();
        return true;
    default:
        return false;
    }
}

// An integer result: Integer when both operands were and it fits, otherwise Long, otherwise
// Double, as the general rules promote.
void IntegerNumber(bool Narrow, int64_t Value, TNumber& Out) {
    if (Narrow && Value >= INT16_MIN && Value <= INT16_MAX) {
        Out.Kind = TNumber::I2;
        Out.I = Value;
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        Out.Kind = TNumber::I4;
        Out.I = Value;
    } else {
        Out.Kind = TNumber::R8;
        Out.D = static_cast<double>(Value);
    }
}

// Quotient and remainder of two Integer or Long values, by the cheaper 32-bit division; only
// the lowest Long divided by -1 needs 64 bits.
int64_t Quotient(int64_t A, int64_t B) {
    if (B == -1) {
        return -A;
    }
    return static_cast<int32_t>(A) / static_cast<int32_t>(B);
}

int64_t Remainder(int64_t A, int64_t B) {
    if (B == -1) {
        return 0;
    }
    return static_cast<int32_t>(A) % static_cast<int32_t>(B);
}

bool Comparison(EOp Op, int Order, TNumber& Out) {
    if (!IsComparison(Op)) {
        return false;
    }
    Out.Kind = TNumber::Bool;
    Out.I = ComparisonHolds(Op, Order, 0) ? 1 : 0;
    return true;
}

} // namespace

namespace {

// -Value, false where the general rules must decide (a comparison's Boolean).
[[gnu::always_inline]] inline bool Negate(TNumber& Value) {
    switch (Value.Kind) {
    case TNumber::R8:
        Value.D = -Value.D;
        return true;
    case TNumber::I2:
        IntegerNumber(true, -Value.I, Value);
        return true;
    case TNumber::I4:
        IntegerNumber(false, -Value.I, Value);
        return true;
    default:
        return false;
    }
}

// A Op B into Out, false where the general rules must decide (Booleans, division by zero,
// results that are not finite, ^).
[[gnu::always_inline]] inline bool ApplyNumeric(EOp Op, TNumber A, TNumber B, TNumber& Out) {
    if (A.Kind == TNumber::Bool || B.Kind == TNumber::Bool) {
        return false;
    }
    if (A.Kind != TNumber::R8 && B.Kind != TNumber::R8) {
        const bool narrow = A.Kind == TNumber::I2 && B.Kind == TNumber::I2;
        switch (Op) {
        case EOp::Add:
            IntegerNumber(narrow, A.I + B.I, Out);
            return true;
        case EOp::Sub:
            IntegerNumber(narrow, A.I - B.I, Out);
            return true;
        case EOp::Mul:
            IntegerNumber(narrow, A.I * B.I, Out);
            return true;
        case EOp::IntDiv:
            if (B.I == 0) {
                return false;
            }
            IntegerNumber(narrow, Quotient(A.I, B.I), Out);
            return true;
        case EOp::Mod:
            if (B.I == 0) {
                return false;
            }
            IntegerNumber(narrow, Remainder(A.I, B.I), Out);
            return true;
        case EOp::Div:
            if (B.I == 0) {
                return false;
            }
            Out.Kind = TNumber::R8;
            Out.D = static_cast<double>(A.I) / static_cast<double>(B.I);
            return true;
        default:
            return Comparison(Op, A.I < B.I ? -1 : (A.I > B.I ? 1 : 0), Out);
        }
    }
    const double x = A.Kind == TNumber::R8 ? A.D : static_cast<double>(A.I);
    const double y = B.Kind == TNumber::R8 ? B.D : static_cast<double>(B.I);
    double value = 0;
    switch (Op) {
    case EOp::Add:
        value = x + y;
        break;
    case EOp::Sub:
        value = x - y;
        break;
    case EOp::Mul:
        value = x * y;
        break;
    case EOp::Div:
        if (y == 0) {
            return false;
        }
        value = x / y;
        break;
    case EOp::IntDiv:
    case EOp::Mod:
    case EOp::Pow:
        return false;
    default:
        return Comparison(Op, x < y ? -1 : (x > y ? 1 : 0), Out);
    }
    if (!std::isfinite(value)) {
        return false;
    }
    Out.Kind = TNumber::R8;
    Out.D = value;
    return true;
}

} // namespace

// The state of one numeric evaluation, and the functions that run its steps.
struct TNumericRun {
    TInterpreter& Interp;
    TFrame& Frame;
    TVarCell* const* Slots; // the frame's, read once
    TNumber* Next;          // where the next value is pushed
};

struct TNumericSteps {
    using ESource = TNumericOperand::ESource;
    using TRunFunc = bool (*)(const TNumericStep&, TNumericRun&);

    // Reads an operand, popping it from the stack where it is there.
    template <ESource Source>
    [[gnu::always_inline]] static bool Fetch(const TNumericOperand& Operand, TNumericRun& State,
                                             TNumber& Out) {
        if constexpr (Source == TNumericOperand::Stack) {
            Out = *--State.Next;
            return true;
        } else if constexpr (Source == TNumericOperand::Number) {
            Out = Operand.Value;
            return true;
        } else if constexpr (Source == TNumericOperand::Local) {
            // A procedure's name nodes are only run in frames of that procedure.
            return State.Slots && NumberOf(State.Slots[Operand.Slot]->Value, Out);
        } else if constexpr (Source == TNumericOperand::Global) {
            return NumberOf(Operand.Cell->Value, Out);
        } else {
            const TVarCell* cell = State.Interp.FindCell(*Operand.Name, State.Frame, false);
            return cell && NumberOf(cell->Value, Out);
        }
    }

    // Runs the step after Step; each step passes control to the next as its last act, so that
    // a run of steps is a chain of jumps rather than a loop of calls.
    [[gnu::always_inline]] static bool Continue(const TNumericStep& Step, TNumericRun& State) {
        const TNumericStep& next = (&Step)[1];
        return next.Run(next, State);
    }

    template <EOp Op, ESource Left, ESource Right>
    static bool Operator(const TNumericStep& Step, TNumericRun& State) {
        // The right operand is the later one on the stack.
        TNumber right;
        TNumber left;
        if (!Fetch<Right>(Step.Right, State, right) || !Fetch<Left>(Step.Left, State, left) ||
            !ApplyNumeric(Op, left, right, *State.Next++)) {
            return false;
        }
        return Continue(Step, State);
    }

    template <ESource Source>
    static bool Load(const TNumericStep& Step, TNumericRun& State) {
        TNumber value;
        if (!Fetch<Source>(Step.Left, State, value)) {
            return false;
        }
        *State.Next++ = value;
        return Continue(Step, State);
    }

    template <ESource Source>
    static bool Negation(const TNumericStep& Step, TNumericRun& State) {
        TNumber value;
        if (!Fetch<Source>(Step.Left, State, value) || !Negate(value)) {
            return false;
        }
        *State.Next++ = value;
        return Continue(Step, State);
    }

    // The step after the last: the result is the one value on the stack.
    static bool Finish(const TNumericStep&, TNumericRun&) { return true; }

    // The functions for each place of the operands, indexed by ESource (by Left * SourceCount
    // + Right for two operands).
    static constexpr size_t SourceCount = TNumericOperand::Variable + 1;
    template <size_t... I>
    static constexpr std::array<TRunFunc, SourceCount> LoadTable(std::index_sequence<I...>) {
        return {&Load<ESource(I)>...};
    }
    template <size_t... I>
    static constexpr std::array<TRunFunc, SourceCount> NegationTable(std::index_sequence<I...>) {
        return {&Negation<ESource(I)>...};
    }
    template <EOp Op, size_t... I>
    static constexpr std::array<TRunFunc, SourceCount * SourceCount>
    OperatorTable(std::index_sequence<I...>) {
        return {&Operator<Op, ESource(I / SourceCount), ESource(I % SourceCount)>...};
    }
    template <EOp Op>
    static TRunFunc ForOperator(ESource Left, ESource Right) {
        static constexpr auto table =
            OperatorTable<Op>(std::make_index_sequence<SourceCount * SourceCount>());
        return table[Left * SourceCount + Right];
    }

    // The function for a binary step; null for an operator that the numeric evaluation leaves
    // to the general rules.
    static TRunFunc ForBinary(EOp Op, ESource Left, ESource Right) {
        switch (Op) {
        case EOp::Add:
            return ForOperator<EOp::Add>(Left, Right);
        case EOp::Sub:
            return ForOperator<EOp::Sub>(Left, Right);
        case EOp::Mul:
            return ForOperator<EOp::Mul>(Left, Right);
        case EOp::Div:
            return ForOperator<EOp::Div>(Left, Right);
        case EOp::IntDiv:
            return ForOperator<EOp::IntDiv>(Left, Right);
        case EOp::Mod:
            return ForOperator<EOp::Mod>(Left, Right);
        case EOp::Eq:
            return ForOperator<EOp::Eq>(Left, Right);
        case EOp::Ne:
            return ForOperator<EOp::Ne>(Left, Right);
        case EOp::Lt:
            return ForOperator<EOp::Lt>(Left, Right);
        case EOp::Gt:
            return ForOperator<EOp::Gt>(Left, Right);
        case EOp::Le:
            return ForOperator<EOp::Le>(Left, Right);
        case EOp::Ge:
            return ForOperator<EOp::Ge>(Left, Right);
        default:
            return nullptr;
        }
    }
    static TRunFunc ForLoad(ESource Source) {
        static constexpr auto table = LoadTable(std::make_index_sequence<SourceCount>());
        return table[Source];
    }
    static TRunFunc ForNegation(ESource Source) {
        static constexpr auto table = NegationTable(std::make_index_sequence<SourceCount>());
        return table[Source];
    }
};

namespace {

bool CompileNumeric(const TExpr& E, TNumericCode& Code, int32_t& Stack);

// The operand E of a step: a literal or a variable read in place, or the result of the steps
// of E on the stack. False where E is never a number. The names in E are bound already (the
// expression was found pure).
bool CompileOperand(const TExpr& E, TNumericCode& Code, int32_t& Stack, TNumericOperand& Out) {
    const TExpr& inner = Unparen(E);
    switch (inner.Kind) {
    case EExpr::Literal:
        Out.Source = TNumericOperand::Number;
        return NumberOf(inner.Value, Out.Value);
    case EExpr::Name:
        if (inner.Bind == EBind::Local) {
            Out.Source = TNumericOperand::Local;
            Out.Slot = inner.Slot;
        } else if (inner.Bind == EBind::Global) {
            Out.Source = TNumericOperand::Global;
            Out.Cell = inner.Global;
        } else {
            Out.Source = TNumericOperand::Variable;
            Out.Name = &inner;
        }
        return true;
    case EExpr::Unary:
    case EExpr::Binary:
        Out.Source = TNumericOperand::Stack;
        return CompileNumeric(inner, Code, Stack);
    default:
        return false;
    }
}

// Appends the steps that push the value of E to Code; Stack counts the values on the stack.
// False where a part of E is never a number (a literal of another subtype, Not, ^, &, a call).
bool CompileNumeric(const TExpr& E, TNumericCode& Code, int32_t& Stack) {
    TNumericStep step;
    switch (E.Kind) {
    case EExpr::Unary:
        if (E.Op != EOp::Neg || !CompileOperand(*E.Left, Code, Stack, step.Left)) {
            return false;
        }
        step.Run = TNumericSteps::ForNegation(step.Left.Source);
        break;
    case EExpr::Binary:
        if (!CompileOperand(*E.Left, Code, Stack, step.Left) ||
            !CompileOperand(*E.Right, Code, Stack, step.Right)) {
            return false;
        }
        step.Run = TNumericSteps::ForBinary(E.Op, step.Left.Source, step.Right.Source);
        if (!step.Run) {
            return false;
        }
        break;
    default:
        if (!CompileOperand(E, Code, Stack, step.Left) ||
            step.Left.Source == TNumericOperand::Stack) {
            return false;
        }
        step.Run = TNumericSteps::ForLoad(step.Left.Source);
        break;
    }
    // The operands taken from the stack are popped, and the result pushed.
    Stack -= (step.Left.Source == TNumericOperand::Stack) +
             (step.Right.Source == TNumericOperand::Stack);
    ++Stack;
    Code.StackSize = std::max(Code.StackSize, Stack);
    Code.Steps.push_back(step);
    return true;
}

std::shared_ptr<const TNumericCode> CompileNumeric(const TExpr& E) {
    auto code = std::make_shared<TNumericCode>();
    int32_t stack = 0;
    code->Numeric = CompileNumeric(E, *code, stack) && code->StackSize <= TNumericCode::MaxStack;
    if (code->Numeric) {
        TNumericStep finish;
        finish.Run = &TNumericSteps::Finish;
        code->Steps.push_back(finish);
    } else {
        code->Steps.clear();
    }
    return code;
}

} // namespace

bool TInterpreter::EvalNumeric(const TExpr& E, TFrame& F, TNumber& Out) {
    if (!E.NumericCode) {
        E.NumericCode = CompileNumeric(E);
    }
    const TNumericCode& code = *E.NumericCode;
    if (!code.Numeric) {
        return false;
    }
    TNumber stack[TNumericCode::MaxStack];
    TNumericRun state{*this, F, F.Slots, stack};
    const TNumericStep& first = code.Steps.front();
    if (!first.Run(first, state)) {
        return false;
    }
    Out = stack[0]; // the one value left
    return true;
}

Variant TInterpreter::EvalBinary(const TExpr& E, TFrame& F) {
    // Operands are read in place where they are literals or variables (the left one only when
    // evaluating the right one cannot change it); results are built where they are returned.
    const TExpr& leftExpr = *E.Left;
    const TExpr& rightExpr = *E.Right;
    TVarCell* leftCell = leftExpr.Kind == EExpr::Name && IsPure(rightExpr, F)
                             ? FindCell(leftExpr, F, false)
                             : nullptr;
    // The temporaries are initialised by Eval's result directly, without a move.
    const bool leftEval = !leftCell && leftExpr.Kind != EExpr::Literal;
    Variant leftTemp = leftEval ? Eval(leftExpr, F) : Variant();
    const Variant& left = leftCell ? leftCell->Value : (leftEval ? leftTemp : leftExpr.Value);
    TVarCell* rightCell = rightExpr.Kind == EExpr::Name ? FindCell(rightExpr, F, false) : nullptr;
    const bool rightEval = !rightCell && rightExpr.Kind != EExpr::Literal;
    const Variant rightTemp = rightEval ? Eval(rightExpr, F) : Variant();
    const Variant& right = rightCell ? rightCell->Value : (rightEval ? rightTemp : rightExpr.Value);
    const VARTYPE ta = left.VType();
    const VARTYPE tb = right.VType();
    // Integer, Long and Double values by the rules of the numeric evaluation.
    TNumber a;
    TNumber b;
    TNumber number;
    if (NumberOf(left, a) && NumberOf(right, b) && ApplyNumeric(E.Op, a, b, number)) {
        return VariantOf(number);
    }
    if (E.Op == EOp::Concat && (ta == VT_BSTR || IsSmallInt(ta)) &&
        (tb == VT_BSTR || IsSmallInt(tb))) {
        // Text and whole numbers, the common case of building a text. A text made by the left
        // operand is taken and grown in place, so that a chain a & b & c copies a once.
        QString text = ta != VT_BSTR ? QString::number(SmallInt(left))
                       : leftEval    ? leftTemp.TakeStr()
                                     : left.VStr();
        if (tb == VT_BSTR) {
            if (text.size() + right.VStr().size() > MaxTextLength) {
                throw EVBError(14);
            }
            text += right.VStr();
        } else {
            text += QString::number(SmallInt(right));
        }
        return Variant(std::move(text));
    }
    Variant result =
        Binary(E.Op, left, right, IsLiteral(Unparen(leftExpr)), IsLiteral(Unparen(rightExpr)));
    if (result.VType() == VT_BSTR && result.VStr().size() > MaxTextLength) {
        throw EVBError(14);
    }
    return result;
}

} // namespace VB
