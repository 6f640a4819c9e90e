#include "vbscript/VBInterpreter.h"

#include "platform/scripthost/ScriptEngine.h"
#include "vbscript/VBDispatch.h"
#include "vbscript/VBInterpreterImpl.h"
#include "vbscript/VBObjects.h"
#include "vbscript/VBParser.h"
#include "vbscript/VBRegExp.h"
#include "vbscript/VBValue.h"

#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace VB {

EVBError UndefinedName(int32_t Number, const TExpr& E) {
    return EVBError(Number, ErrorText(Number) + QStringLiteral(": '") + E.Text + QLatin1Char('\''));
}

Variant MakeArray(const std::vector<int32_t>& Upper) {
    std::vector<TArrayBound> bounds;
    int64_t count = 1;
    for (int32_t upper : Upper) {
        if (upper < -1) {
            throw EVBError(ErrSubscript);
        }
        count *= int64_t(upper) + 1;
        if (count > MaxArrayElements) {
            throw EVBError(ErrOutOfMemory);
        }
        bounds.push_back({0, upper});
    }
    return Variant(TVarArray(std::move(bounds)));
}

Variant& ElementOf(Variant& Array, std::span<const int32_t> Indices) {
    TVarArray& array = Array.VArray();
    if (static_cast<int32_t>(Indices.size()) != array.DimCount()) {
        throw EVBError(ErrSubscript);
    }
    try {
        return array.At(Indices);
    } catch (const EOleError&) {
        throw EVBError(ErrSubscript);
    }
}

EVBError ErrorOfCurrentException() {
    try {
        throw;
    } catch (const EVBError& e) {
        return e;
    } catch (const EOleError& e) {
        return ErrorOfOleError(e);
    } catch (const std::bad_alloc&) {
        return EVBError(ErrOutOfMemory);
    }
}

// ---- set-up

TInterpreter::TInterpreter(IScriptSite* Site)
    : FSite(Site)
    , FLink(std::make_shared<TEngineLink>())
    , FErr(new TErrObject)
    , FLocale(LocaleFormatsOf(UserLocaleId())) {
    FLink->Interp = this;
}

TInterpreter::~TInterpreter() {
    // Objects of script classes that outlive this interpreter no longer call into it; those
    // released now do not run Class_Terminate.
    FLink->Interp = nullptr;
    for (TVarCell& cell : FGlobalCells) {
        cell.Value = Variant();
    }
}

TInterpreter::TEntry::TEntry(TInterpreter& Interp)
    : FInterp(Interp)
    , FOuter(Interp.FEntryDepth == 0)
    , FLocale(Interp.FLocale.get()) {
    if (FOuter) {
        FInterp.FInterrupt = false;
        FInterp.FActive = true;
        FInterp.FStackLimit = LowestStackAddress();
    }
    ++FInterp.FEntryDepth;
}

TInterpreter::TEntry::~TEntry() {
    --FInterp.FEntryDepth;
    if (FOuter) {
        FInterp.FActive = false;
        FInterp.FInterrupt = false;
    }
}

void TInterpreter::Interrupt() {
    if (FActive.load()) {
        FInterrupt = true;
    }
}

void TInterpreter::AddObject(const QString& Name, const TComPtr<IDispatch>& Object,
                             bool AddMembers) {
    const QString lower = Name.toLower();
    auto same = std::find_if(FNamed.begin(), FNamed.end(),
                             [&](const TNamed& Named) { return Named.Lower == lower; });
    if (same != FNamed.end()) {
        same->Object = Object;
        same->AddMembers = AddMembers;
    } else {
        FNamed.push_back({lower, Object, AddMembers});
    }
    ++FNamesVersion;
    FNamedMembersFixed = std::all_of(FNamed.begin(), FNamed.end(), [](const TNamed& Named) {
        return !Named.AddMembers || !Named.Object || Named.Object->GetTypeInfo();
    });
}

TVarCell* TInterpreter::DeclareGlobal(const QString& Lower) {
    auto found = FGlobals.constFind(Lower);
    if (found != FGlobals.constEnd()) {
        return *found;
    }
    TVarCell* cell = &FGlobalCells.emplace_back();
    FGlobals.insert(Lower, cell);
    ++FNamesVersion;
    return cell;
}

void TInterpreter::LoadModule(const PModule& Module, bool DeclareGlobals) {
    // The classes are checked before anything of the module is kept, so that a failure leaves
    // the interpreter as it was.
    const bool explicitNames = FExplicit || Module->OptionExplicit;
    std::vector<std::shared_ptr<TClassInfo>> classes;
    for (const PClassDef& def : Module->Classes) {
        auto info = std::make_shared<TClassInfo>();
        info->Def = def;
        info->Module = Module;
        info->Link = FLink;
        for (size_t i = 0; i < def->Fields.size(); ++i) {
            TClassInfo::TMember member;
            member.Lower = def->Fields[i].Lower;
            member.Text = def->Fields[i].Text;
            member.Field = static_cast<int32_t>(i);
            member.IsPublic = def->Fields[i].IsPublic;
            if (info->MemberIndex.contains(member.Lower)) {
                throw EVBError(ErrNameRedefined);
            }
            info->MemberIndex.insert(member.Lower, static_cast<int32_t>(info->Members.size()));
            info->Members.push_back(std::move(member));
        }
        for (const PProc& proc : def->Procs) {
            int32_t index = info->MemberIndex.value(proc->Lower, -1);
            if (index < 0) {
                index = static_cast<int32_t>(info->Members.size());
                TClassInfo::TMember member;
                member.Lower = proc->Lower;
                member.Text = proc->Text;
                member.IsPublic = proc->IsPublic;
                info->Members.push_back(std::move(member));
                info->MemberIndex.insert(proc->Lower, index);
            }
            TClassInfo::TMember& member = info->Members[index];
            TProc** slot = nullptr;
            switch (proc->Kind) {
            case EProc::Sub:
                slot = &member.Method;
                break;
            case EProc::Function:
            case EProc::PropertyGet:
                slot = &member.Get;
                break;
            case EProc::PropertyLet:
                slot = &member.Let;
                break;
            case EProc::PropertySet:
                slot = &member.Set;
                break;
            }
            if (member.Field >= 0 || *slot || (proc->Kind == EProc::Sub && member.Get) ||
                (proc->Kind == EProc::Function && member.Method)) {
                EVBError error(ErrNameRedefined);
                error.Line = proc->Line;
                throw error;
            }
            *slot = proc.get();
            member.IsPublic = member.IsPublic || proc->IsPublic;
            if (proc->IsDefault) {
                info->DefaultMember = index;
            }
            if (proc->Kind == EProc::Sub && proc->Params.empty()) {
                if (proc->Lower == QLatin1String("class_initialize")) {
                    info->Initialize = proc.get();
                } else if (proc->Lower == QLatin1String("class_terminate")) {
                    info->Terminate = proc.get();
                }
            }
        }
        classes.push_back(std::move(info));
    }
    FModules.push_back(Module);
    FExplicit = explicitNames;
    for (const PProc& proc : Module->Procs) {
        proc->Module = Module.get();
        proc->Explicit = FExplicit;
        FProcs.insert(proc->Lower, proc.get());
    }
    ++FNamesVersion;
    for (std::shared_ptr<TClassInfo>& info : classes) {
        for (const PProc& proc : info->Def->Procs) {
            proc->Module = Module.get();
            proc->Explicit = FExplicit;
        }
        FClasses.insert(info->Def->Lower, std::move(info));
    }
    if (DeclareGlobals) {
        for (const PStmt& stmt : Module->Body) {
            if (stmt->Kind == EStmt::Dim || stmt->Kind == EStmt::Const) {
                for (const TDimItem& item : stmt->Dims) {
                    DeclareGlobal(item.Lower);
                }
            }
        }
    }
}

void TInterpreter::RunModuleBody(const TModule& Module) {
    TFrame frame;
    frame.Module = &Module;
    frame.Explicit = FExplicit;
    ExecInFrame(Module.Body, frame);
}

void TInterpreter::ExecInFrame(const TBlock& Body, TFrame& Frame) {
    TFrame* outer = std::exchange(FCurrent, &Frame);
    try {
        ExecBlock(Body, Frame);
    } catch (...) {
        FCurrent = outer;
        throw;
    }
    FCurrent = outer;
}

void TInterpreter::AddCode(const QString& Code) {
    PModule module = ParseModule(Code);
    TEntry entry(*this);
    LoadModule(module, true);
    RunModuleBody(*module);
}

Variant TInterpreter::Run(const QString& Name, std::span<Variant> Args) {
    TProc* proc = FProcs.value(Name.toLower());
    if (!proc) {
        throw EVBError(35, ErrorText(35) + QStringLiteral(": '") + Name + QLatin1Char('\''));
    }
    return CallWithValues(*proc, nullptr, Args);
}

// ---- expressions

Variant TInterpreter::EvalOutOfLine(const TExpr& E, TFrame& F) {
    return Eval(E, F);
}

bool TInterpreter::FindPurity(const TExpr& E, TFrame& F) {
    bool pure = false;
    switch (E.Kind) {
    case EExpr::Literal:
    case EExpr::Nothing:
        pure = true;
        break;
    case EExpr::Name:
        // Known once the name is bound to a variable; until then it may be a call.
        if (E.Bind == EBind::Unknown) {
            FindCell(E, F, false);
        }
        if (E.Bind == EBind::Dynamic || E.Bind == EBind::Unknown) {
            return false;
        }
        pure = true;
        break;
    case EExpr::Paren:
    case EExpr::Unary:
        pure = IsPure(*E.Left, F);
        break;
    case EExpr::Binary:
        pure = IsPure(*E.Left, F) && IsPure(*E.Right, F);
        break;
    default:
        pure = false;
    }
    E.Pure = pure ? 1 : 0;
    return pure;
}

const Variant& TInterpreter::EvalRef(const TExpr& E, TFrame& F, Variant& Temp) {
    if (E.Kind == EExpr::Literal) {
        return E.Value;
    }
    if (E.Kind == EExpr::Name) {
        if (TVarCell* cell = FindCell(E, F, false)) {
            return cell->Value;
        }
    }
    Temp = Eval(E, F);
    return Temp;
}

Variant TInterpreter::EvalName(const TExpr& E, TFrame& F) {
    if (E.Bind == EBind::Dynamic) {
        if (const TNameTarget* target = CachedTarget(E, F)) {
            return CallTarget(*target, {}, F);
        }
    }
    if (TVarCell* cell = FindCell(E, F, false)) {
        return cell->Value;
    }
    Variant result;
    if (CallNamed(E, F, {}, result)) {
        return result;
    }
    if (F.Explicit) {
        throw UndefinedName(ErrVariableUndefined, E);
    }
    return {};
}

Variant TInterpreter::MeOutsideClass() const {
    for (const TNamed& named : FNamed) {
        if (named.AddMembers && named.Object) {
            return Variant(named.Object);
        }
    }
    throw EVBError(ErrObjectRequired);
}

// ---- services of the built-ins

namespace {

// Code compiled while the script runs (Eval, Execute): a syntax error in it is raised by the
// statement that runs it, at that statement's line.
template <class TCompile>
auto CompileAtRunTime(TCompile&& Compile) {
    try {
        return Compile();
    } catch (EVBError& e) {
        e.Line = 0;
        e.Column = 0;
        throw;
    }
}

} // namespace

Variant TInterpreter::Eval(const QString& Expression) {
    PExpr expr;
    const PModule module = CompileAtRunTime([&] { return ParseExpression(Expression, expr); });
    TFrame global;
    global.Explicit = FExplicit;
    TFrame& frame = FCurrent ? *FCurrent : global;
    return Eval(*expr, frame);
}

void TInterpreter::Execute(const QString& Code, bool Global) {
    PModule module = CompileAtRunTime([&] { return ParseModule(Code); });
    // A constant of the script cannot be declared again by code it runs.
    for (const PStmt& stmt : module->Body) {
        if (stmt->Kind != EStmt::Const) {
            continue;
        }
        for (const TDimItem& item : stmt->Dims) {
            const TVarCell* cell = FGlobals.value(item.Lower);
            if (cell && cell->IsConst) {
                throw EVBError(ErrNameRedefined);
            }
        }
    }
    const bool local = !Global && FCurrent && FCurrent->Proc;
    LoadModule(module, !local);
    if (!local) {
        RunModuleBody(*module);
        return;
    }
    // Code run in the scope of a procedure: its undeclared names are the procedure's.
    TFrame& frame = *FCurrent;
    if (!frame.Implicit) {
        frame.Implicit = std::make_unique<std::map<QString, TVarCell>>();
    }
    ExecBlock(module->Body, frame);
}

TComPtr<IDispatch> TInterpreter::GetRef(const QString& Name) {
    TProc* proc = FProcs.value(Name.toLower());
    if (!proc) {
        throw EVBError(ErrInvalidCall);
    }
    for (const PModule& module : FModules) {
        if (proc->Module == module.get()) {
            return TComPtr<IDispatch>(new TProcRef(FLink, module, proc));
        }
    }
    throw EVBError(ErrInvalidCall);
}

void TInterpreter::SetLocaleId(int32_t Id) {
    std::shared_ptr<const TLocaleFormats> formats = LocaleFormatsOf(Id == 0 ? UserLocaleId() : Id);
    if (!formats) {
        throw EVBError(ErrInvalidCall);
    }
    FLocale = std::move(formats);
    ReplaceCurrentLocale(FLocale.get());
}

// The generator of the classic runtime: 24 bits of state, a linear congruential step.
// Randomize mixes the high half of the seed's bits into the middle bytes of the state; a
// negative argument of Rnd makes the state from the bits of the argument as a Single, so that
// it gives the same number each time.
void TInterpreter::Randomize(std::optional<double> Seed) {
    double value = 0;
    if (Seed) {
        value = *Seed;
    } else {
        const QTime now = QTime::currentTime();
        value = static_cast<float>(now.msecsSinceStartOfDay() / 1000.0);
    }
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const auto high = static_cast<uint32_t>(bits >> 32);
    const uint32_t mixed = ((high & 0xFFFFu) ^ (high >> 16)) << 8;
    FRandomSeed = (FRandomSeed & 0xFF0000FFu) | mixed;
}

float TInterpreter::NextRandom(std::optional<double> Arg) {
    if (Arg && *Arg == 0) {
        return FLastRandom;
    }
    if (Arg && *Arg < 0) {
        const auto single = static_cast<float>(*Arg);
        uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        FRandomSeed = (bits + (bits >> 24)) & 0xFFFFFFu;
    }
    FRandomSeed = (FRandomSeed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    FLastRandom = static_cast<float>(FRandomSeed) / 16777216.0f;
    return FLastRandom;
}

} // namespace VB
