#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"
#include "vbscript/VBErrors.h"
#include "vbscript/VBLocale.h"
#include "vbscript/VBTree.h"
#include "vbscript/VBValue.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class IScriptSite;

// The evaluator of VBScript modules: global variables, procedures, classes and named objects,
// and the execution of statements and expressions on them. Used from one thread, apart from
// Interrupt.

namespace VB {

class TInterpreter;
class TClassObject;
class TErrObject;

// A variable: its value, and whether it is a constant or a fixed-size array.
struct TVarCell {
    Variant Value;
    bool IsConst = false;
    bool IsFixedArray = false;
};

// Lets the objects of script classes outlive the interpreter that made them: a call on such an
// object after the interpreter is gone fails instead of touching freed memory.
struct TEngineLink {
    TInterpreter* Interp = nullptr;
};

// A class of the script, with its members numbered for late binding.
struct TClassInfo {
    struct TMember {
        QString Lower;
        QString Text;
        int32_t Field = -1; // index of a field, or -1 for procedures
        bool IsPublic = true;
        TProc* Get = nullptr;    // Function, Property Get
        TProc* Let = nullptr;    // Property Let
        TProc* Set = nullptr;    // Property Set
        TProc* Method = nullptr; // Sub
    };
    PClassDef Def;
    PModule Module;
    std::shared_ptr<TEngineLink> Link;
    std::vector<TMember> Members;
    QHash<QString, int32_t> MemberIndex;
    int32_t DefaultMember = -1;
    TProc* Initialize = nullptr;
    TProc* Terminate = nullptr;
};

// How control leaves a block.
enum class EFlow : uint8_t { Normal, ExitDo, ExitFor, ExitProc };

// The variables of one running procedure (or of module-level code).
struct TFrame {
    TProc* Proc = nullptr;
    const TModule* Module = nullptr;
    TClassObject* Me = nullptr;
    TVarCell** Slots = nullptr;
    std::unique_ptr<std::map<QString, TVarCell>> Implicit;
    std::vector<Variant> With;
    bool ResumeNext = false;
    bool Explicit = false;
};

// The variables of one call of a script procedure, made by its caller: every local of the
// procedure (the parameters first, then the names declared in its body and its result), each
// slot referring to a cell of the call's own or, for a parameter passed by reference, to the
// caller's variable. Calls of small procedures keep them inline.
class TCallVars {
public:
    TCallVars() = default;
    TCallVars(const TCallVars&) = delete;
    TCallVars& operator=(const TCallVars&) = delete;
    ~TCallVars() { std::destroy_n(FCells, FInlineCount); }

    // Makes Count fresh cells, each slot referring to its own cell; once per call.
    void Make(size_t Count) {
        if (Count > Inline) {
            FHeapCells = std::make_unique<TVarCell[]>(Count);
            FHeapSlots = std::make_unique<TVarCell*[]>(Count);
            FCells = FHeapCells.get();
            FSlots = FHeapSlots.get();
        } else {
            FCells = reinterpret_cast<TVarCell*>(FStorage);
            for (size_t i = 0; i < Count; ++i) {
                new (FCells + i) TVarCell();
            }
            FInlineCount = Count;
        }
        for (size_t i = 0; i < Count; ++i) {
            FSlots[i] = FCells + i;
        }
    }
    TVarCell& Own(size_t Index) { return FCells[Index]; }
    TVarCell** Slots() { return FSlots; }

    // Array elements passed by reference: copied in, and written back after the call.
    struct TElementBack {
        TVarCell* Array;
        std::vector<int32_t> Indices;
        size_t Arg;
    };
    std::vector<TElementBack> Elements;

private:
    static constexpr size_t Inline = 8;
    alignas(TVarCell) unsigned char FStorage[Inline * sizeof(TVarCell)];
    size_t FInlineCount = 0; // cells constructed in FStorage
    std::unique_ptr<TVarCell[]> FHeapCells;
    TVarCell* FCells = nullptr;
    TVarCell* FInlineSlots[Inline];
    std::unique_ptr<TVarCell*[]> FHeapSlots;
    TVarCell** FSlots = FInlineSlots;
};

// A short sequence kept inline up to N items, on the heap beyond: the indices of an array
// element, the arguments of a call. Items are added once each, in order.
template <class T, size_t N>
class TInlineList {
public:
    TInlineList() = default;
    TInlineList(const TInlineList&) = delete;
    TInlineList& operator=(const TInlineList&) = delete;

    // Makes room for Count items in all; before the first Add, for calls that know their count.
    void Reserve(size_t Count) {
        if (Count > N && FHeap.empty()) {
            FHeap.reserve(Count);
        }
    }
    void Add(T Item) {
        if (FCount < N && FHeap.empty()) {
            FInline[FCount++] = std::move(Item);
            return;
        }
        if (FHeap.empty()) {
            FHeap.reserve(FCount * 2 + 1);
            for (size_t i = 0; i < FCount; ++i) {
                FHeap.push_back(std::move(FInline[i]));
            }
        }
        FHeap.push_back(std::move(Item));
        ++FCount;
    }
    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    T* data() { return FHeap.empty() ? FInline : FHeap.data(); }
    const T* data() const { return FHeap.empty() ? FInline : FHeap.data(); }
    T& operator[](size_t Index) { return data()[Index]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + FCount; }
    operator std::span<T>() { return {data(), FCount}; }
    operator std::span<const T>() const { return {data(), FCount}; }

private:
    T FInline[N];
    std::vector<T> FHeap;
    size_t FCount = 0;
};

// The indices of an array element.
using TIndices = TInlineList<int32_t, 4>;

// The argument values of a call of an automation object's member, and for each the variable
// that passed it (null for a value or a constant), which gets back what the call changed.
struct TObjectArgs {
    TInlineList<Variant, 4> Values;
    TInlineList<TVarCell*, 4> From;
};

// An Integer, Long, Double or Boolean value computed without variants: I holds the integers
// and Booleans, D the Doubles. Left uninitialised where it is made, as the out value of the
// numeric evaluation.
struct TNumber {
    enum EKind : uint8_t { I2, I4, R8, Bool } Kind;
    union {
        int64_t I;
        double D;
    };

    TNumber() noexcept = default;
    // Copied field by field: the fields are written one by one where a number is made, and a
    // copy as one block would wait for those writes to reach memory.
    TNumber(const TNumber& Other) noexcept
        : Kind(Other.Kind)
        , I(Other.I) {}
    TNumber& operator=(const TNumber& Other) noexcept {
        Kind = Other.Kind;
        I = Other.I;
        return *this;
    }
};

// A pure arithmetic expression flattened into steps in postfix order. Each step takes its
// operands from literals, variables or a stack of the results of earlier steps, and pushes its
// result; it is run by a function made for its operator and the places of its operands, so
// that evaluating the expression makes one call per operator and no other choices.
struct TNumericOperand {
    // Local and Global are variables found without a search: a slot of the running procedure,
    // or a global variable's cell; Variable is any other variable, found by its name.
    enum ESource : uint8_t { Stack, Number, Local, Global, Variable } Source = Stack;
    TNumber Value{};             // Number
    int32_t Slot = -1;           // Local
    TVarCell* Cell = nullptr;    // Global
    const TExpr* Name = nullptr; // Variable
};
struct TNumericRun;
struct TNumericStep {
    // False where the general rules must decide.
    bool (*Run)(const TNumericStep& Step, TNumericRun& State) = nullptr;
    TNumericOperand Left; // the only operand of Load and Negate
    TNumericOperand Right;
};
struct TNumericCode {
    // Expressions that need a deeper stack (nested far to the right) are left to the general
    // rules, which give the same results.
    static constexpr int32_t MaxStack = 16;
    // Ends with a step that finishes the run.
    std::vector<TNumericStep> Steps;
    int32_t StackSize = 0;
    // False when a part of the expression is never a number; Steps is then empty.
    bool Numeric = false;
};

using TBuiltinFunc = Variant (*)(TInterpreter& Interp, std::span<Variant> Args);
struct TBuiltin {
    TBuiltinFunc Func;
    int16_t MinArgs;
    int16_t MaxArgs;
};
// The built-in functions and constants, by lower-case name.
const QHash<QString, TBuiltin>& Builtins();
const QHash<QString, Variant>& BuiltinConstants();

class TInterpreter {
public:
    explicit TInterpreter(IScriptSite* Site);
    ~TInterpreter();
    TInterpreter(const TInterpreter&) = delete;
    TInterpreter& operator=(const TInterpreter&) = delete;

    void AddObject(const QString& Name, const TComPtr<IDispatch>& Object, bool AddMembers);
    // Compiles and runs Code at module level. Raises EVBError (compilation or run time) or
    // EVBInterrupted.
    void AddCode(const QString& Code);
    // Calls the global procedure Name; Args by reference.
    Variant Run(const QString& Name, std::span<Variant> Args);
    void Interrupt();

    // Services of the built-in functions.
    IScriptSite* Site() const { return FSite; }
    TErrObject& Err() { return *FErr; }
    Variant Eval(const QString& Expression);
    void Execute(const QString& Code, bool Global);
    TComPtr<IDispatch> GetRef(const QString& Name);
    void Randomize(std::optional<double> Seed);
    // The script's locale (GetLocale, SetLocale); the user's locale until the script sets
    // another. SetLocaleId raises error 5 for a locale the engine does not know.
    int32_t LocaleId() const { return FLocale->Id; }
    void SetLocaleId(int32_t Id);
    float NextRandom(std::optional<double> Arg);

    // Services of the engine's objects: a call of a procedure with the arguments of an
    // automation call (by reference where the parameter is), a member of a script class, and
    // Class_Terminate.
    Variant CallWithValues(TProc& Proc, TClassObject* Me, std::span<Variant> Args);
    Variant CallMemberOf(TClassObject& Object, int32_t Member, uint16_t Flags,
                         std::span<Variant> Args);
    void Terminate(TClassObject& Object, TProc& Proc);

private:
    friend class TCallGuard;
    friend struct TNumericSteps;
    struct TNamed {
        QString Lower;
        TComPtr<IDispatch> Object;
        bool AddMembers;
    };

    // Entry and exit of a call from the host: the interrupt flag and the stack limit.
    class TEntry {
    public:
        explicit TEntry(TInterpreter& Interp);
        ~TEntry();

    private:
        TInterpreter& FInterp;
        bool FOuter;
        TLocaleScope FLocale; // the script's formats for the code that runs inside
    };

    // Checks the number of arguments of a call of Proc and makes its variables.
    static void PrepareCall(TProc& Proc, size_t ArgCount, TCallVars& Vars) {
        if (ArgCount != Proc.Params.size()) {
            throw EVBError(ErrWrongArgs);
        }
        Vars.Make(static_cast<size_t>(Proc.Locals.size()));
    }
    // Runs Proc on the variables made for the call.
    // Inlined, as EvalArgsFor is, into the call of a procedure from a script, which is the
    // most frequent: one native call less per level of the script's calls.
    [[gnu::always_inline]] inline Variant CallProc(TProc& Proc, TClassObject* Me, TCallVars& Vars);
    // Calls Proc with arguments written in the script.
    Variant CallWithArgs(TProc& Proc, TClassObject* Me, std::span<const PExpr> ArgExprs, TFrame& F);
    void LoadModule(const PModule& Module, bool DeclareGlobals);
    void RunModuleBody(const TModule& Module);
    // Runs Body with Frame as the current frame, and the caller's frame current again after it,
    // however it ends.
    void ExecInFrame(const TBlock& Body, TFrame& Frame);
    TVarCell* DeclareGlobal(const QString& Lower);

    void CheckInterrupt() const {
        if (FInterrupt.load(std::memory_order_relaxed)) {
            throw EVBInterrupted();
        }
    }
    void CheckStack() const {
        if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < FStackLimit) {
            throw EVBError(ErrOutOfStack);
        }
    }

    EFlow ExecBlock(const TBlock& Block, TFrame& F);
    EFlow ExecStmt(const TStmt& S, TFrame& F);
    // The block of the first branch of If whose condition holds, or null.
    const TBlock* ChosenBranch(const TStmt& If, TFrame& F);
    EFlow ExecFor(const TStmt& S, TFrame& F);
    EFlow ExecForEach(const TStmt& S, TFrame& F);
    EFlow ExecDo(const TStmt& S, TFrame& F);
    void ExecDim(const TStmt& S, TFrame& F);
    void ExecReDim(const TStmt& S, TFrame& F);
    void ExecErase(const TStmt& S, TFrame& F);
    void ExecConst(const TStmt& S, TFrame& F);
    void RecordError(const EVBError& Error);
    // Called inside a catch block for an error in Part, a part of the head of a block statement
    // (a condition, a Case value, the range of a For): records it under On Error Resume Next,
    // where the statement then goes on into its block, and raises it otherwise.
    void ResumeInHeader(const TExpr& Part, TFrame& F);
    // Records error Number at S, as the end of a loop raises it under On Error Resume Next.
    void ResumeAtEnd(int32_t Number, const TStmt& S, const TFrame& F);
    // The body of a For or For Each whose head failed, once; then the loop's end raises EndError.
    EFlow RunBodyOnce(const TStmt& S, TFrame& F, int32_t EndError);
    // The elements For Each goes through: those of an array or of a collection object.
    std::vector<Variant> ItemsOf(const Variant& Group);

    // Inlined into its callers, which are the evaluator's own functions: it only dispatches.
    // An expression inside an expression is evaluated by the out-of-line copy.
    [[gnu::always_inline]] inline Variant Eval(const TExpr& E, TFrame& F);
    Variant EvalOutOfLine(const TExpr& E, TFrame& F);
    // The value of E without a copy where E is a literal or a variable whose value the rest of
    // the expression cannot change; otherwise evaluated into Temp.
    const Variant& EvalRef(const TExpr& E, TFrame& F, Variant& Temp);
    // As EvalRef, and also an array element read in place: for an argument lent to a callee
    // that only reads it and runs no script code.
    const Variant& EvalLent(const TExpr& E, TFrame& F, Variant& Temp);
    // The value of E where it is read without running any script code: a literal, a variable,
    // or an element of an array variable at indices that are such values or numeric
    // arithmetic. Null otherwise, having run nothing.
    const Variant* ReadWithoutCode(const TExpr& E, TFrame& F);
    // The array variable that the call expression E indexes, where EvalCall would read an
    // element of it; null otherwise.
    TVarCell* IndexedArrayOf(const TExpr& E, TFrame& F);
    bool IsPure(const TExpr& E, TFrame& F) { return E.Pure >= 0 ? E.Pure != 0 : FindPurity(E, F); }
    bool FindPurity(const TExpr& E, TFrame& F);
    Variant EvalBinary(const TExpr& E, TFrame& F);
    // Evaluates a pure expression of Integer, Long and Double variables and literals with
    // arithmetic and comparisons, as the general rules would; false where they must decide
    // (other subtypes, errors, overflow into other rules).
    bool EvalNumeric(const TExpr& E, TFrame& F, TNumber& Out);
    // Reads an operand of a numeric step into Out, popping it from the stack below Top where it
    // is there; false where a variable holds no Integer, Long or Double.
    // EvalNumeric of a pure expression, given up for an expression where it keeps failing.
    bool TryNumeric(const TExpr& E, TFrame& F, TNumber& Out) {
        if (E.NumericMisses >= 16 || !IsPure(E, F)) {
            return false;
        }
        if (EvalNumeric(E, F, Out)) {
            E.NumericMisses = 0;
            return true;
        }
        ++E.NumericMisses;
        return false;
    }
    // The truth of condition E, as IsTrue of its value.
    bool IsTrueExpr(const TExpr& E, TFrame& F) {
        TNumber number;
        if (E.Kind == EExpr::Binary && TryNumeric(E, F, number)) {
            return number.Kind == TNumber::R8 ? number.D != 0 : number.I != 0;
        }
        return IsTrue(EvalOutOfLine(E, F));
    }
    Variant EvalName(const TExpr& E, TFrame& F);
    Variant EvalCall(const TExpr& E, TFrame& F);
    Variant EvalMember(const TExpr& E, TFrame& F);
    Variant EvalNew(const TExpr& E);
    // Me in module-level code: the first named object whose members are global names, the
    // nearest thing to a global object this host has; error 424 when there is none.
    Variant MeOutsideClass() const;
    IDispatch* ObjectOf(const TExpr* Object, TFrame& F, Variant& Hold);
    // The dispatch id of the member named by Member (a Member node) on Object, remembered per
    // node for objects with type information.
    DISPID MemberIdOf(IDispatch* Object, const TExpr& Member);

    // A variable named by E, or null when E names none; with Create, an undeclared name
    // becomes a variable (unless Option Explicit is in force).
    TVarCell* FindCell(const TExpr& E, TFrame& F, bool Create) {
        if (E.Bind == EBind::Local && F.Proc) {
            return F.Slots[E.Slot];
        }
        if (E.Bind == EBind::Global) {
            return E.Global;
        }
        return FindCellSlow(E, F, Create);
    }
    TVarCell* FindCellSlow(const TExpr& E, TFrame& F, bool Create);
    // Calls what Name stands for when it is not a variable: a member of Me, a procedure, a
    // member of a named object or a built-in. False when it is none of them.
    bool CallNamed(const TExpr& E, TFrame& F, std::span<const PExpr> ArgExprs, Variant& Result);
    // What the name E, bound to no variable, called last, where that still holds in F; or null.
    const TNameTarget* CachedTarget(const TExpr& E, const TFrame& F) const;
    Variant CallTarget(const TNameTarget& Target, std::span<const PExpr> ArgExprs, TFrame& F);

    [[gnu::always_inline]] inline void EvalArgsFor(TProc& Proc, std::span<const PExpr> ArgExprs,
                                                   TFrame& F, TCallVars& Vars);
    // Evaluates the arguments of an object's call into Args, with room for Extra more values.
    void EvalArgsForObject(std::span<const PExpr> ArgExprs, TFrame& F, TObjectArgs& Args,
                           size_t Extra = 0);
    // Writes back into the variables that passed them the values the call changed.
    static void WriteBack(TObjectArgs& Args);
    // Writes back the array elements passed by reference, if any.
    void FinishElementArgs(TCallVars& Vars) {
        if (!Vars.Elements.empty()) {
            WriteBackElements(Vars);
        }
    }
    void WriteBackElements(TCallVars& Vars);
    void EvalIndices(std::span<const PExpr> ArgExprs, TFrame& F, TIndices& Indices);
    // Calls member Id (or Name, where Id is not known) of Object with arguments written in the
    // script. Held tells that the caller holds a reference to Object for the whole call.
    Variant CallObject(IDispatch* Object, const QString* Name, DISPID Id, uint16_t Flags,
                       std::span<const PExpr> ArgExprs, TFrame& F, bool Held = false);

    void Assign(const TExpr& Target, Variant Value, TFrame& F, bool IsSet);
    // Target(...) = Value where Target is itself an indexed expression.
    void AssignNested(const TExpr& Target, Variant Value, TFrame& F, uint16_t PutFlag);
    // The variable or array element E names, or null where E is no such place.
    Variant* StorageOf(const TExpr& E, TFrame& F);

    QHash<QString, TVarCell*> FGlobals;
    std::deque<TVarCell> FGlobalCells;
    QHash<QString, TProc*> FProcs;
    QHash<QString, std::shared_ptr<TClassInfo>> FClasses;
    std::vector<TNamed> FNamed;
    // Counts the changes of the global names (variables, procedures, named objects), so that a
    // name node knows whether what it found before still holds.
    uint32_t FNamesVersion = 1;
    // Whether every named object whose members are global names has a fixed set of members
    // (type information), so that a name none of them knows stays unknown to them.
    bool FNamedMembersFixed = true;
    std::vector<PModule> FModules;
    bool FExplicit = false;

    IScriptSite* FSite;
    std::shared_ptr<TEngineLink> FLink;
    TComPtr<TErrObject> FErr;
    TFrame* FCurrent = nullptr;

    std::atomic<bool> FInterrupt{false};
    std::atomic<bool> FActive{false};
    int32_t FEntryDepth = 0;
    uintptr_t FStackLimit = 0; // the lowest stack address a call may reach
    std::shared_ptr<const TLocaleFormats> FLocale;
    uint32_t FRandomSeed = 0x50000;
    float FLastRandom = 0;
};

} // namespace VB
