// The call machinery of the interpreter: calls of script procedures (their variables and
// arguments), of class members, of built-in functions and of automation objects' members.
#include "platform/scripthost/HostClasses.h"
#include "platform/scripthost/ScriptEngine.h"
#include "vbscript/VBDispatch.h"
#include "vbscript/VBInterpreterImpl.h"
#include "vbscript/VBObjects.h"
#include "vbscript/VBRegExp.h"
#include "vbscript/VBValue.h"

#include <utility>

namespace VB {

// ---- calls from the host and from objects

Variant TInterpreter::CallWithValues(TProc& Proc, TClassObject* Me, std::span<Variant> Args) {
    TEntry entry(*this);
    TCallVars vars;
    PrepareCall(Proc, Args.size(), vars);
    for (size_t i = 0; i < Args.size(); ++i) {
        vars.Own(i).Value = Args[i];
    }
    Variant result = CallProc(Proc, Me, vars);
    for (size_t i = 0; i < Args.size(); ++i) {
        if (!Proc.Params[i].ByVal) {
            Args[i] = std::move(vars.Own(i).Value);
        }
    }
    return result;
}

Variant TInterpreter::CallMemberOf(TClassObject& Object, int32_t Member, uint16_t Flags,
                                   std::span<Variant> Args) {
    const TClassInfo::TMember& member = Object.Info->Members[Member];
    const bool put = (Flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (member.Field >= 0) {
        TVarCell& cell = Object.Fields[member.Field];
        if (put) {
            if (Args.empty()) {
                throw EVBError(ErrWrongArgs);
            }
            if (!(Flags & DISPATCH_PROPERTYPUTREF) && Args.back().VType() == VT_DISPATCH) {
                Args.back() = ValueOf(Args.back()); // a field is assigned an object's value
            }
            if (Args.size() == 1) {
                cell.Value = Args[0];
                return {};
            }
            if (!cell.Value.IsArray()) {
                throw EVBError(ErrTypeMismatch);
            }
            TIndices indices;
            IndicesOf(Args.first(Args.size() - 1), indices);
            CheckElementNesting(Args.back());
            ElementOf(cell.Value, indices) = Args.back();
            return {};
        }
        if (Args.empty()) {
            return cell.Value;
        }
        if (cell.Value.IsArray()) {
            TIndices indices;
            IndicesOf(Args, indices);
            return ElementOf(cell.Value, indices);
        }
        if (cell.Value.VType() == VT_DISPATCH) {
            return InvokeId(cell.Value.VDispatch(), DISPID_VALUE, Flags, Args);
        }
        throw EVBError(ErrTypeMismatch);
    }
    TProc* proc = nullptr;
    if (Flags & DISPATCH_PROPERTYPUTREF) {
        proc = member.Set ? member.Set : member.Let;
    } else if (Flags & DISPATCH_PROPERTYPUT) {
        proc = member.Let ? member.Let : member.Set;
    } else {
        proc = member.Get ? member.Get : member.Method;
    }
    if (!proc) {
        throw EVBError(ErrNoMember);
    }
    return CallWithValues(*proc, &Object, Args);
}

void TInterpreter::Terminate(TClassObject& Object, TProc& Proc) {
    // Runs while the last reference to Object goes away, wherever that happens: a failure of
    // Class_Terminate cannot reach any caller, so it ends only the procedure, as an error
    // inside Class_Terminate does in the language.
    try {
        TEntry entry(*this);
        TCallVars vars;
        PrepareCall(Proc, 0, vars);
        CallProc(Proc, &Object, vars);
    } catch (const EVBError& e) {
        FErr->Set(e);
    } catch (const EOleError& e) {
        FErr->Set(ErrorOfOleError(e));
    } catch (const EVBInterrupted&) {
        FInterrupt = true; // the interruption still ends the call in progress
    } catch (const std::bad_alloc&) {
        FErr->Set(EVBError(ErrOutOfMemory));
    } catch (const std::exception& e) {
        FErr->Set(EVBError(51, QString::fromStdString(e.what())));
    }
}

// ---- procedures

Variant TInterpreter::CallProc(TProc& Proc, TClassObject* Me, TCallVars& Vars) {
    CheckStack();
    CheckInterrupt();
    TFrame frame;
    frame.Proc = &Proc;
    frame.Module = Proc.Module;
    frame.Me = Me;
    frame.Slots = Vars.Slots();
    frame.Explicit = Proc.Explicit;
    TComPtr<IDispatch> holdMe(Me);
    ExecInFrame(Proc.Body, frame);
    if (Proc.ResultSlot >= 0) {
        return std::move(frame.Slots[Proc.ResultSlot]->Value);
    }
    return {};
}

// ---- arguments

Variant TInterpreter::CallWithArgs(TProc& Proc, TClassObject* Me, std::span<const PExpr> ArgExprs,
                                   TFrame& F) {
    TCallVars vars;
    EvalArgsFor(Proc, ArgExprs, F, vars);
    Variant result = CallProc(Proc, Me, vars);
    FinishElementArgs(vars);
    return result;
}

void TInterpreter::EvalIndices(std::span<const PExpr> ArgExprs, TFrame& F, TIndices& Indices) {
    Indices.Reserve(ArgExprs.size());
    for (const PExpr& arg : ArgExprs) {
        TNumber number;
        if (arg->Kind == EExpr::Binary && TryNumeric(*arg, F, number)) {
            const bool integer = number.Kind == TNumber::I2 || number.Kind == TNumber::I4;
            Indices.Add(integer ? static_cast<int32_t>(number.I) : ToLong(VariantOf(number)));
            continue;
        }
        Variant temp;
        Indices.Add(ToLong(EvalRef(*arg, F, temp)));
    }
}

void TInterpreter::EvalArgsFor(TProc& Proc, std::span<const PExpr> ArgExprs, TFrame& F,
                               TCallVars& Vars) {
    PrepareCall(Proc, ArgExprs.size(), Vars);
    for (size_t i = 0; i < ArgExprs.size(); ++i) {
        const TExpr& arg = *ArgExprs[i];
        Variant& own = Vars.Own(i).Value;
        if (!Proc.Params[i].ByVal) {
            if (arg.Kind == EExpr::Name) {
                TVarCell* cell = FindCell(arg, F, false);
                if (cell && !cell->IsConst) {
                    Vars.Slots()[i] = cell;
                    continue;
                }
            } else if (arg.Kind == EExpr::Call && arg.Left->Kind == EExpr::Name &&
                       !arg.Args.empty()) {
                TVarCell* cell = FindCell(*arg.Left, F, false);
                if (cell && cell->Value.IsArray() &&
                    !(F.Proc && arg.Left->Bind == EBind::Local &&
                      arg.Left->Slot == F.Proc->ResultSlot)) {
                    TIndices indices;
                    EvalIndices(arg.Args, F, indices);
                    own = ElementOf(cell->Value, indices);
                    Vars.Elements.push_back(
                        {cell, std::vector<int32_t>(indices.begin(), indices.end()), i});
                    continue;
                }
            }
        }
        // Arithmetic builds its number in the argument's cell.
        TNumber number;
        if (arg.Kind == EExpr::Binary && TryNumeric(arg, F, number)) {
            StoreScalar(own, [&] { return VariantOf(number); });
            continue;
        }
        own = Eval(arg, F);
    }
}

void TInterpreter::WriteBackElements(TCallVars& Vars) {
    for (TCallVars::TElementBack& back : Vars.Elements) {
        // The array may have been resized or replaced by the call: write back only where the
        // element still exists.
        if (!back.Array->Value.IsArray()) {
            continue;
        }
        TVarArray& array = back.Array->Value.VArray();
        if (array.DimCount() != static_cast<int32_t>(back.Indices.size())) {
            continue;
        }
        Variant& value = Vars.Own(back.Arg).Value;
        CheckElementNesting(value);
        try {
            array.At(std::span<const int32_t>(back.Indices)) = std::move(value);
        } catch (const EOleError&) {
        }
    }
}

void TInterpreter::EvalArgsForObject(std::span<const PExpr> ArgExprs, TFrame& F, TObjectArgs& Args,
                                     size_t Extra) {
    Args.Values.Reserve(ArgExprs.size() + Extra);
    Args.From.Reserve(ArgExprs.size());
    for (const PExpr& argExpr : ArgExprs) {
        const TExpr& arg = *argExpr;
        if (arg.Kind == EExpr::Name) {
            if (TVarCell* cell = FindCell(arg, F, false)) {
                Args.Values.Add(cell->Value);
                Args.From.Add(cell->IsConst ? nullptr : cell);
                continue;
            }
        }
        Args.Values.Add(Eval(arg, F));
        Args.From.Add(nullptr);
    }
}

TVarCell* TInterpreter::IndexedArrayOf(const TExpr& E, TFrame& F) {
    // The same choices as EvalCall makes for an array element, up to the element's place.
    if (E.Kind != EExpr::Call || E.Left->Kind != EExpr::Name || E.Args.empty()) {
        return nullptr;
    }
    const TExpr& callee = *E.Left;
    if (callee.Bind == EBind::Dynamic && CachedTarget(callee, F)) {
        return nullptr;
    }
    TVarCell* cell = FindCell(callee, F, false);
    if (!cell || !cell->Value.IsArray() ||
        (F.Proc && callee.Bind == EBind::Local && callee.Slot == F.Proc->ResultSlot)) {
        return nullptr;
    }
    return cell;
}

const Variant& TInterpreter::EvalLent(const TExpr& E, TFrame& F, Variant& Temp) {
    if (TVarCell* array = IndexedArrayOf(E, F)) {
        TIndices indices;
        EvalIndices(E.Args, F, indices);
        return ElementOf(array->Value, indices);
    }
    return EvalRef(E, F, Temp);
}

const Variant* TInterpreter::ReadWithoutCode(const TExpr& E, TFrame& F) {
    if (E.Kind == EExpr::Literal) {
        return &E.Value;
    }
    if (E.Kind == EExpr::Name) {
        TVarCell* cell = FindCell(E, F, false);
        return cell ? &cell->Value : nullptr;
    }
    TVarCell* array = IndexedArrayOf(E, F);
    if (!array) {
        return nullptr;
    }
    TIndices indices;
    indices.Reserve(E.Args.size());
    for (const PExpr& arg : E.Args) {
        // A value that is no object and no array converts to an index without running code.
        const Variant* plain = nullptr;
        if (arg->Kind == EExpr::Literal) {
            plain = &arg->Value;
        } else if (arg->Kind == EExpr::Name) {
            TVarCell* cell = FindCell(*arg, F, false);
            plain = cell ? &cell->Value : nullptr;
        }
        if (plain && plain->VType() != VT_DISPATCH && !plain->IsArray()) {
            indices.Add(ToLong(*plain));
            continue;
        }
        TNumber number;
        if (arg->Kind == EExpr::Binary && TryNumeric(*arg, F, number)) {
            const bool integer = number.Kind == TNumber::I2 || number.Kind == TNumber::I4;
            indices.Add(integer ? static_cast<int32_t>(number.I) : ToLong(VariantOf(number)));
            continue;
        }
        return nullptr;
    }
    return &ElementOf(array->Value, indices);
}

void TInterpreter::WriteBack(TObjectArgs& Args) {
    for (size_t i = 0; i < Args.From.size(); ++i) {
        TVarCell* cell = Args.From[i];
        Variant& value = Args.Values[i];
        if (cell && !(cell->Value == value)) {
            cell->Value = std::move(value);
        }
    }
}

Variant TInterpreter::CallObject(IDispatch* Object, const QString* Name, DISPID Id, uint16_t Flags,
                                 std::span<const PExpr> ArgExprs, TFrame& F, bool Held) {
    if (!Object) {
        throw EVBError(ErrObjectVarNotSet);
    }
    if (ArgExprs.size() == 1 && Id != DISPID_UNKNOWN && ReadsArgumentsOnly(Object, Id, Flags)) {
        // A lookup of the program's own classes: the key is lent where it lives, not copied.
        // Neither reading a plain key nor the lookup runs script code, so nothing can drop the
        // caller's reference to Object meanwhile.
        if (const Variant* plain = ReadWithoutCode(*ArgExprs[0], F)) {
            TLentVariant key(*plain);
            return InvokeHeld(Object, Id, Flags, std::span<Variant>(&key.Value(), 1));
        }
        TComPtr<IDispatch> hold(Held ? nullptr : Object);
        Variant temp;
        TLentVariant key(EvalLent(*ArgExprs[0], F, temp));
        return InvokeHeld(Object, Id, Flags, std::span<Variant>(&key.Value(), 1));
    }
    // Evaluating the arguments may drop the last reference.
    TComPtr<IDispatch> hold(Held ? nullptr : Object);
    TObjectArgs args;
    EvalArgsForObject(ArgExprs, F, args);
    std::span<Variant> values = args.Values;
    Variant result;
    try {
        result = Name && Id == DISPID_UNKNOWN ? InvokeName(Object, *Name, Flags, values)
                                              : InvokeHeld(Object, Id, Flags, values);
    } catch (const EVBError& e) {
        if (e.Number != ErrWrongArgs || values.empty() || !Name) {
            throw;
        }
        // A property without parameters given arguments: they index its value, as in
        // Match.SubMatches(0).
        Variant value = InvokeName(Object, *Name, Flags, {});
        if (value.IsArray()) {
            TIndices indices;
            IndicesOf(values, indices);
            return ElementOf(value, indices);
        }
        if (value.VType() != VT_DISPATCH) {
            throw;
        }
        result = InvokeId(value.VDispatch(), DISPID_VALUE, Flags, values);
    }
    WriteBack(args);
    return result;
}

// ---- calls and members in expressions

Variant TInterpreter::EvalCall(const TExpr& E, TFrame& F) {
    const TExpr& callee = *E.Left;
    if (callee.Kind == EExpr::Name) {
        if (callee.Bind == EBind::Dynamic) {
            if (const TNameTarget* target = CachedTarget(callee, F)) {
                return CallTarget(*target, E.Args, F);
            }
        }
        TVarCell* cell = FindCell(callee, F, false);
        if (cell && F.Proc && callee.Bind == EBind::Local && callee.Slot == F.Proc->ResultSlot) {
            // The function's own name with arguments: a recursive call.
            return CallWithArgs(*F.Proc, F.Me, E.Args, F);
        }
        if (cell) {
            if (cell->Value.IsArray()) {
                TIndices indices;
                EvalIndices(E.Args, F, indices);
                return ElementOf(cell->Value, indices);
            }
            if (cell->Value.VType() == VT_DISPATCH) {
                // "x()" and the statement "x" call the object's default member, as they call
                // a procedure reference from GetRef.
                return CallObject(cell->Value.VDispatch(), nullptr, DISPID_VALUE,
                                  DISPATCH_METHOD | DISPATCH_PROPERTYGET, E.Args, F);
            }
            if (E.Args.empty()) {
                return cell->Value;
            }
            throw EVBError(ErrTypeMismatch);
        }
        Variant result;
        if (CallNamed(callee, F, E.Args, result)) {
            return result;
        }
        throw UndefinedName(ErrTypeMismatch, callee);
    }
    if (callee.Kind == EExpr::Member) {
        Variant hold;
        IDispatch* object = ObjectOf(callee.Left.get(), F, hold);
        return CallObject(object, &callee.Text, MemberIdOf(object, callee),
                          DISPATCH_METHOD | DISPATCH_PROPERTYGET, E.Args, F, true);
    }
    Variant value = Eval(callee, F);
    if (value.IsArray()) {
        TIndices indices;
        EvalIndices(E.Args, F, indices);
        return ElementOf(value, indices);
    }
    if (value.VType() == VT_DISPATCH) {
        return CallObject(value.VDispatch(), nullptr, DISPID_VALUE,
                          DISPATCH_METHOD | DISPATCH_PROPERTYGET, E.Args, F, true);
    }
    if (E.Args.empty()) {
        return value;
    }
    throw EVBError(ErrTypeMismatch);
}

DISPID TInterpreter::MemberIdOf(IDispatch* Object, const TExpr& Member) {
    // Objects with the same type information have the same ids for the same names, so a call
    // site asks the object only when it meets another type.
    const TInterfaceInfo* info = Object->GetTypeInfo();
    if (info && info == Member.MemberInfo) {
        return Member.MemberId;
    }
    const DISPID id = IdOfName(Object, Member.Text);
    if (info) {
        Member.MemberInfo = info;
        Member.MemberId = id;
    }
    return id;
}

IDispatch* TInterpreter::ObjectOf(const TExpr* Object, TFrame& F, Variant& Hold) {
    if (!Object) {
        if (F.With.empty()) {
            throw EVBError(ErrUnqualifiedReference);
        }
        Hold = F.With.back();
    } else {
        Hold = Eval(*Object, F);
    }
    if (Hold.VType() != VT_DISPATCH) {
        throw EVBError(ErrObjectRequired);
    }
    IDispatch* object = Hold.VDispatch();
    if (!object) {
        throw EVBError(ErrObjectRequired);
    }
    return object;
}

Variant TInterpreter::EvalMember(const TExpr& E, TFrame& F) {
    Variant hold;
    IDispatch* object = ObjectOf(E.Left.get(), F, hold);
    return InvokeHeld(object, MemberIdOf(object, E), DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
}

Variant TInterpreter::EvalNew(const TExpr& E) {
    // The built-in RegExp is made even where the script declares a class of that name.
    if (E.Lower == QLatin1String("regexp")) {
        return Variant(TComPtr<IDispatch>(NewRegExp()));
    }
    auto found = FClasses.constFind(E.Lower);
    if (found == FClasses.constEnd()) {
        throw EVBError(ErrClassNotDefined, ErrorText(ErrClassNotDefined) + QStringLiteral(": '") +
                                               E.Text + QLatin1Char('\''));
    }
    TComPtr<IDispatch> object(new TClassObject(*found));
    auto* instance = static_cast<TClassObject*>(object.get());
    const TClassDef& def = *(*found)->Def;
    for (size_t i = 0; i < def.Fields.size(); ++i) {
        const TClassField& field = def.Fields[i];
        if (field.IsArray) {
            if (field.Bounds.empty()) {
                instance->Fields[i].Value = Variant(TVarArray({{0, -1}}));
            } else {
                std::vector<int32_t> upper;
                TFrame frame;
                frame.Explicit = FExplicit;
                for (const PExpr& bound : field.Bounds) {
                    upper.push_back(ToLong(Eval(*bound, frame)));
                }
                instance->Fields[i].Value = MakeArray(upper);
                instance->Fields[i].IsFixedArray = true;
            }
        }
    }
    if (TProc* init = (*found)->Initialize) {
        TCallVars vars;
        PrepareCall(*init, 0, vars);
        CallProc(*init, instance, vars);
    }
    return Variant(object);
}

} // namespace VB
