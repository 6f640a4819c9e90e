// Name resolution: the variable a name stands for (a local, a field of Me, a global or an
// implicit variable), and what a name that is no variable calls (a member of Me, a procedure, a
// named object or its member, Err, a built-in constant or function). Each name node remembers
// what it found, so that later evaluations go there without looking the name up.
#include "vbscript/VBDispatch.h"
#include "vbscript/VBInterpreterImpl.h"
#include "vbscript/VBObjects.h"

namespace VB {

TVarCell* TInterpreter::FindCellSlow(const TExpr& E, TFrame& F, bool Create) {
    switch (E.Bind) {
    case EBind::Local:
        if (F.Proc) {
            return F.Slots[E.Slot];
        }
        break;
    case EBind::Field:
        if (F.Me) {
            return &F.Me->Fields[E.Slot];
        }
        break;
    case EBind::Global:
        return E.Global;
    default:
        break;
    }
    if (E.Bind == EBind::Unknown) {
        if (F.Proc) {
            auto local = F.Proc->LocalIndex.constFind(E.Lower);
            if (local != F.Proc->LocalIndex.constEnd()) {
                E.Bind = EBind::Local;
                E.Slot = *local;
                return F.Slots[E.Slot];
            }
        }
        if (F.Me) {
            auto member = F.Me->Info->MemberIndex.constFind(E.Lower);
            if (member != F.Me->Info->MemberIndex.constEnd()) {
                const int32_t field = F.Me->Info->Members[*member].Field;
                if (field >= 0) {
                    E.Bind = EBind::Field;
                    E.Slot = field;
                    return &F.Me->Fields[field];
                }
                E.Bind = EBind::Dynamic;
                return nullptr; // a method or property of the class
            }
        }
        if (!F.Implicit) {
            auto global = FGlobals.constFind(E.Lower);
            if (global != FGlobals.constEnd()) {
                E.Bind = EBind::Global;
                E.Global = *global;
                return *global;
            }
        }
        E.Bind = EBind::Dynamic;
    }
    if (F.Implicit) {
        auto found = F.Implicit->find(E.Lower);
        if (found != F.Implicit->end()) {
            return &found->second;
        }
    }
    if (F.Me && F.Me->Info->MemberIndex.contains(E.Lower)) {
        return nullptr;
    }
    auto global = FGlobals.constFind(E.Lower);
    if (global != FGlobals.constEnd()) {
        return *global;
    }
    if (!Create) {
        return nullptr;
    }
    if (F.Explicit) {
        throw UndefinedName(ErrVariableUndefined, E);
    }
    if (F.Proc || F.Implicit) {
        if (!F.Implicit) {
            F.Implicit = std::make_unique<std::map<QString, TVarCell>>();
        }
        return &(*F.Implicit)[E.Lower];
    }
    return DeclareGlobal(E.Lower);
}

bool TInterpreter::CallNamed(const TExpr& E, TFrame& F, std::span<const PExpr> ArgExprs,
                             Variant& Result) {
    if (const TNameTarget* target = CachedTarget(E, F)) {
        Result = CallTarget(*target, ArgExprs, F);
        return true;
    }
    if (F.Me) {
        auto member = F.Me->Info->MemberIndex.constFind(E.Lower);
        if (member != F.Me->Info->MemberIndex.constEnd()) {
            const TClassInfo::TMember& m = F.Me->Info->Members[*member];
            TProc* proc = m.Get ? m.Get : m.Method;
            if (proc) {
                Result = CallWithArgs(*proc, F.Me, ArgExprs, F);
                return true;
            }
        }
    }
    TNameTarget target;
    if (TProc* proc = FProcs.value(E.Lower)) {
        target.Kind = TNameTarget::Procedure;
        target.Proc = proc;
    } else {
        for (TNamed& named : FNamed) {
            if (named.Lower == E.Lower) {
                if (!ArgExprs.empty()) {
                    Result = CallObject(named.Object.get(), nullptr, DISPID_VALUE,
                                        DISPATCH_METHOD | DISPATCH_PROPERTYGET, ArgExprs, F);
                } else {
                    Result = Variant(named.Object);
                }
                return true;
            }
        }
        for (TNamed& named : FNamed) {
            DISPID id = DISPID_UNKNOWN;
            if (named.AddMembers && named.Object &&
                SUCCEEDED(named.Object->GetIDsOfNames(E.Text, id))) {
                Result = CallObject(named.Object.get(), nullptr, id,
                                    DISPATCH_METHOD | DISPATCH_PROPERTYGET, ArgExprs, F);
                return true;
            }
        }
        if (E.Lower == QLatin1String("err")) {
            target.Kind = TNameTarget::ErrObject;
        } else if (auto constant = BuiltinConstants().constFind(E.Lower);
                   constant != BuiltinConstants().constEnd()) {
            target.Kind = TNameTarget::BuiltinConstant;
            target.Constant = &*constant;
        } else if (auto builtin = Builtins().constFind(E.Lower); builtin != Builtins().constEnd()) {
            target.Kind = TNameTarget::BuiltinFunction;
            target.Builtin = &*builtin;
        } else {
            return false;
        }
    }
    // Remembered where nothing the node cannot see may change the answer: a variable of the
    // same name made later, or a named object whose members are not fixed, makes the next
    // call look again.
    if (E.Bind == EBind::Dynamic && !F.Implicit && FNamedMembersFixed) {
        target.Version = FNamesVersion;
        target.MeClass = F.Me ? F.Me->Info.get() : nullptr;
        E.Target = target;
    }
    Result = CallTarget(target, ArgExprs, F);
    return true;
}

Variant TInterpreter::CallTarget(const TNameTarget& Target, std::span<const PExpr> ArgExprs,
                                 TFrame& F) {
    switch (Target.Kind) {
    case TNameTarget::Procedure:
        return CallWithArgs(*Target.Proc, nullptr, ArgExprs, F);
    case TNameTarget::ErrObject:
        if (!ArgExprs.empty()) {
            throw EVBError(ErrWrongArgs);
        }
        return Variant(static_cast<IDispatch*>(FErr.get()));
    case TNameTarget::BuiltinConstant:
        if (!ArgExprs.empty()) {
            throw EVBError(ErrTypeMismatch);
        }
        return *Target.Constant;
    case TNameTarget::BuiltinFunction:
        break;
    case TNameTarget::Unknown:
        return {};
    }
    const TBuiltin& builtin = *Target.Builtin;
    const int32_t count = static_cast<int32_t>(ArgExprs.size());
    if (count < builtin.MinArgs || count > builtin.MaxArgs) {
        throw EVBError(ErrWrongArgs);
    }
    constexpr int32_t Inline = 6;
    Variant inlineValues[Inline];
    std::vector<Variant> heapValues;
    Variant* values = inlineValues;
    if (count > Inline) {
        heapValues.resize(static_cast<size_t>(count));
        values = heapValues.data();
    }
    for (int32_t i = 0; i < count; ++i) {
        values[i] = Eval(*ArgExprs[i], F);
        if (values[i].VType() == VT_ERROR) {
            values[i] = Variant(); // a missing argument takes the function's default
        }
    }
    return builtin.Func(*this, std::span<Variant>(values, static_cast<size_t>(count)));
}

} // namespace VB
