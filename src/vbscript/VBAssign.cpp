#include "vbscript/VBDispatch.h"
#include "vbscript/VBInterpreterImpl.h"
#include "vbscript/VBObjects.h"
#include "vbscript/VBValue.h"

#include <utility>

// Assignment: to variables, array elements, properties of objects and default members.

namespace VB {

Variant* TInterpreter::StorageOf(const TExpr& E, TFrame& F) {
    if (E.Kind == EExpr::Name) {
        TVarCell* cell = FindCell(E, F, false);
        return cell && !cell->IsConst ? &cell->Value : nullptr;
    }
    if (E.Kind != EExpr::Call || E.Args.empty() ||
        (E.Left->Kind != EExpr::Name && E.Left->Kind != EExpr::Call)) {
        return nullptr;
    }
    // The indices first: once an element is found no script code runs that could move it.
    TIndices indices;
    EvalIndices(E.Args, F, indices);
    Variant* array = StorageOf(*E.Left, F);
    if (!array || !array->IsArray()) {
        return nullptr;
    }
    return &ElementOf(*array, indices);
}

void TInterpreter::Assign(const TExpr& Target, Variant Value, TFrame& F, bool IsSet) {
    if (IsSet && Value.VType() != VT_DISPATCH) {
        throw EVBError(ErrObjectRequired);
    }
    // An object assigned without Set is assigned its default value, except to a property of a
    // script class, whose Property Let receives the object itself.
    const bool letObject = !IsSet && Value.VType() == VT_DISPATCH;
    if (letObject && !(Target.Kind == EExpr::Member ||
                       (Target.Kind == EExpr::Call && Target.Left->Kind == EExpr::Member))) {
        Value = ValueOf(Value);
    }
    const uint16_t putFlag = IsSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    switch (Target.Kind) {
    case EExpr::Name: {
        TVarCell* cell = FindCell(Target, F, false);
        if (!cell) {
            // A property of Me, or of a named object whose members are global.
            if (F.Me) {
                auto member = F.Me->Info->MemberIndex.constFind(Target.Lower);
                if (member != F.Me->Info->MemberIndex.constEnd()) {
                    Variant args[1] = {std::move(Value)};
                    CallMemberOf(*F.Me, *member, putFlag, args);
                    return;
                }
            }
            for (TNamed& named : FNamed) {
                DISPID id = DISPID_UNKNOWN;
                if (named.AddMembers && named.Object &&
                    SUCCEEDED(named.Object->GetIDsOfNames(Target.Text, id))) {
                    Variant args[1] = {std::move(Value)};
                    InvokeId(named.Object.get(), id, putFlag, args);
                    return;
                }
            }
            if (FProcs.contains(Target.Lower)) {
                throw EVBError(ErrIllegalAssignment);
            }
            cell = FindCell(Target, F, true);
        }
        if (cell->IsConst) {
            throw UndefinedName(ErrIllegalAssignment, Target);
        }
        if (cell->IsFixedArray) {
            throw EVBError(ErrArrayFixed);
        }
        cell->Value = std::move(Value);
        return;
    }
    case EExpr::Member: {
        Variant hold;
        IDispatch* object = ObjectOf(Target.Left.get(), F, hold);
        if (letObject && !dynamic_cast<TClassObject*>(object)) {
            Value = ValueOf(Value);
        }
        const DISPID id = MemberIdOf(object, Target);
        Variant args[1] = {std::move(Value)};
        InvokeHeld(object, id, putFlag, args);
        return;
    }
    case EExpr::Call: {
        const TExpr& callee = *Target.Left;
        if (callee.Kind == EExpr::Name) {
            TVarCell* cell = FindCell(callee, F, false);
            if (cell && cell->Value.IsArray()) {
                TIndices indices;
                EvalIndices(Target.Args, F, indices);
                CheckElementNesting(Value);
                ElementOf(cell->Value, indices) = std::move(Value);
                return;
            }
            if (cell && cell->Value.VType() == VT_DISPATCH) {
                TObjectArgs args;
                EvalArgsForObject(Target.Args, F, args, 1);
                args.Values.Add(std::move(Value));
                InvokeId(cell->Value.VDispatch(), DISPID_VALUE, putFlag, args.Values);
                return;
            }
            if (cell) {
                throw EVBError(ErrTypeMismatch);
            }
            if (F.Me) {
                auto member = F.Me->Info->MemberIndex.constFind(callee.Lower);
                if (member != F.Me->Info->MemberIndex.constEnd()) {
                    TObjectArgs args;
                    EvalArgsForObject(Target.Args, F, args, 1);
                    args.Values.Add(std::move(Value));
                    CallMemberOf(*F.Me, *member, putFlag, args.Values);
                    return;
                }
            }
            for (TNamed& named : FNamed) {
                DISPID id = DISPID_UNKNOWN;
                if (named.Lower == callee.Lower ||
                    (named.AddMembers && named.Object &&
                     SUCCEEDED(named.Object->GetIDsOfNames(callee.Text, id)))) {
                    TObjectArgs args;
                    EvalArgsForObject(Target.Args, F, args, 1);
                    args.Values.Add(std::move(Value));
                    InvokeId(named.Object.get(), named.Lower == callee.Lower ? DISPID_VALUE : id,
                             putFlag, args.Values);
                    return;
                }
            }
            throw UndefinedName(F.Explicit ? ErrVariableUndefined : ErrTypeMismatch, callee);
        }
        if (callee.Kind == EExpr::Member) {
            Variant hold;
            IDispatch* object = ObjectOf(callee.Left.get(), F, hold);
            if (letObject && !dynamic_cast<TClassObject*>(object)) {
                Value = ValueOf(Value);
            }
            TObjectArgs args;
            EvalArgsForObject(Target.Args, F, args, 1);
            args.Values.Add(std::move(Value));
            InvokeHeld(object, MemberIdOf(object, callee), putFlag, args.Values);
            return;
        }
        if (callee.Kind == EExpr::Call) {
            AssignNested(Target, std::move(Value), F, putFlag);
            return;
        }
        throw EVBError(ErrIllegalAssignment);
    }
    default:
        throw EVBError(ErrIllegalAssignment);
    }
}

void TInterpreter::AssignNested(const TExpr& Target, Variant Value, TFrame& F, uint16_t PutFlag) {
    // "x(0)(1) = 5": the element of an element changes in place; where the outer element holds
    // an object, its default member is assigned.
    std::vector<Variant> args;
    args.reserve(Target.Args.size() + 1);
    for (const PExpr& arg : Target.Args) {
        args.push_back(Eval(*arg, F));
    }
    Variant temp;
    Variant* holder = StorageOf(*Target.Left, F);
    if (!holder) {
        temp = Eval(*Target.Left, F);
        holder = &temp;
    }
    if (holder->IsArray()) {
        TIndices indices;
        for (const Variant& arg : args) {
            indices.Add(ToLong(arg));
        }
        CheckElementNesting(Value);
        ElementOf(*holder, indices) = std::move(Value);
        return;
    }
    if (holder->VType() != VT_DISPATCH) {
        throw EVBError(ErrTypeMismatch);
    }
    const Variant object = *holder;
    if (!object.VDispatch()) {
        throw EVBError(ErrObjectVarNotSet);
    }
    args.push_back(std::move(Value));
    InvokeId(object.VDispatch(), DISPID_VALUE, PutFlag, args);
}

} // namespace VB
