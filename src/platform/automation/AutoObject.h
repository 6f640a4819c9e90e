#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/DispatchImpl.h"
#include "platform/automation/TypeInfo.h"
#include "platform/automation/Variant.h"

#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Automation objects whose late-bound face comes from static type information: an interface is
// declared once, as a C++ class with one pure virtual function per member, bound to its type
// information by a dispatch table; an implementing class derives from TAutoObject<Interface>
// and only implements the members.
//
// Members are written as plain functions: arguments by value or const reference, [out]
// parameters as non-const references, the [out, retval] parameter as the return value, and
// failures as exceptions.

// What every object made from a class has besides its interface: the class, and whether the
// server counts the object (it does for objects made through a class factory).
class TComObject {
public:
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    const TCoClassInfo& ClassInfo() const { return FClassInfo; }
    virtual IDispatch* DispatchInterface() = 0;

protected:
    explicit TComObject(const TCoClassInfo& ClassInfo);
    virtual ~TComObject();

private:
    friend class TAutoObjectFactory;
    // Called by the factory that made the object: the server counts it until it is destroyed.
    void CountInServer();

    const TCoClassInfo& FClassInfo;
    bool FCountedInServer = false;
};

namespace AutoDetail {

// An argument that does not convert to its parameter's type.
struct EBadArgument {
    uint32_t Index;
    HRESULT Code;
};

// How one C++ parameter type maps to a parameter of the type information: Fits tells whether it
// matches the parameter's type and direction, In makes the value passed from the argument, Out
// writes an [out] value back into the argument.
template <class T>
struct TArg;

template <class T, VARTYPE... Types>
struct TInArg {
    using Store = T;
    static bool Fits(const TParamInfo& Param) {
        return !Param.IsOut() && ((Param.Type == Types) || ...);
    }
    static T& Pass(Store& Value) { return Value; }
    static void Out(Variant&, Store&, VARTYPE) {}
};

template <>
struct TArg<const QString&> : TInArg<QString, VT_BSTR> {
    static QString In(const Variant& Arg) { return Arg.ToString(); }
};
template <>
struct TArg<QString> : TArg<const QString&> {};
template <>
struct TArg<const Variant&> : TInArg<Variant, VT_VARIANT> {
    static Variant In(const Variant& Arg) { return Arg; }
};
template <>
struct TArg<Variant> : TArg<const Variant&> {};
template <>
struct TArg<int32_t> : TInArg<int32_t, VT_I4, VT_INT> {
    static int32_t In(const Variant& Arg) { return Arg.ToInt32(); }
};
template <>
struct TArg<bool> : TInArg<bool, VT_BOOL> {
    static bool In(const Variant& Arg) { return Arg.ToBool(); }
};
template <>
struct TArg<double> : TInArg<double, VT_R8, VT_DATE> {
    static double In(const Variant& Arg) { return Arg.ToDouble(); }
};

template <class T, VARTYPE... Types>
struct TOutArg {
    using Store = T;
    static bool Fits(const TParamInfo& Param) {
        return Param.IsOut() && !Param.IsRetval() && ((Param.Type == Types) || ...);
    }
    // An [out] parameter starts empty, whatever the caller passed.
    static T In(const Variant&) { return T(); }
    static T& Pass(Store& Value) { return Value; }
};

template <>
struct TArg<QString&> : TOutArg<QString, VT_BSTR> {
    static void Out(Variant& Arg, QString& Value, VARTYPE) { Arg = Variant(std::move(Value)); }
};
template <>
struct TArg<Variant&> : TOutArg<Variant, VT_VARIANT> {
    static void Out(Variant& Arg, Variant& Value, VARTYPE) { Arg = std::move(Value); }
};
template <>
struct TArg<int32_t&> : TOutArg<int32_t, VT_I4, VT_INT> {
    static void Out(Variant& Arg, int32_t Value, VARTYPE Type) {
        Arg = Type == VT_INT ? Variant::Int(Value) : Variant(Value);
    }
};

// How a C++ return type maps to the [out, retval] parameter (VT_EMPTY: none).
template <class R>
struct TResult;
template <>
struct TResult<void> {
    static bool Fits(VARTYPE Type) { return Type == VT_EMPTY; }
};
template <>
struct TResult<QString> {
    static bool Fits(VARTYPE Type) { return Type == VT_BSTR; }
    static Variant Make(QString&& Value, VARTYPE) { return Variant(std::move(Value)); }
};
template <>
struct TResult<Variant> {
    static bool Fits(VARTYPE Type) { return Type == VT_VARIANT; }
    static Variant Make(Variant&& Value, VARTYPE) { return std::move(Value); }
};
template <>
struct TResult<int32_t> {
    static bool Fits(VARTYPE Type) { return Type == VT_I4 || Type == VT_INT; }
    static Variant Make(int32_t Value, VARTYPE Type) {
        return Type == VT_INT ? Variant::Int(Value) : Variant(Value);
    }
};
template <>
struct TResult<bool> {
    static bool Fits(VARTYPE Type) { return Type == VT_BOOL; }
    static Variant Make(bool Value, VARTYPE) { return Variant(Value); }
};

template <class A>
typename TArg<A>::Store InArg(std::span<Variant> Args, uint32_t Index) {
    try {
        return TArg<A>::In(Args[Index]);
    } catch (const EOleError& e) {
        throw EBadArgument{Index, e.ErrorCode()};
    }
}

// The adapter of one member function: checks a member's type information against the C++
// signature, and calls the function with converted arguments.
template <auto Method>
struct TThunk;

template <class I, class R, class... A, R (I::*Method)(A...)>
struct TThunk<Method> {
    using Indices = std::index_sequence_for<A...>;

    static bool Fits(const TMemberInfo& Member) {
        return Member.ArgCount() == sizeof...(A) && TResult<R>::Fits(Member.ResultType()) &&
               FitsArgs(Member, Indices());
    }
    static void Call(IDispatch* Self, const TMemberInfo& Member, std::span<Variant> Args,
                     Variant* Result) {
        CallWith(static_cast<I*>(Self), Member, Args, Result, Indices());
    }

private:
    template <size_t... N>
    static bool FitsArgs(const TMemberInfo& Member, std::index_sequence<N...>) {
        return (TArg<A>::Fits(Member.Params[N]) && ...);
    }
    template <size_t... N>
    static void CallWith(I* Object, const TMemberInfo& Member,
                         [[maybe_unused]] std::span<Variant> Args, Variant* Result,
                         std::index_sequence<N...>) {
        // Braced initialisation converts the arguments in order, so the first bad one is named.
        std::tuple<typename TArg<A>::Store...> values{InArg<A>(Args, N)...};
        if constexpr (std::is_void_v<R>) {
            (Object->*Method)(TArg<A>::Pass(std::get<N>(values))...);
            if (Result) {
                *Result = Variant();
            }
        } else {
            R value = (Object->*Method)(TArg<A>::Pass(std::get<N>(values))...);
            if (Result) {
                *Result = TResult<R>::Make(std::move(value), Member.ResultType());
            }
        }
        (TArg<A>::Out(Args[N], std::get<N>(values), Member.Params[N].Type), ...);
    }
};

} // namespace AutoDetail

// The late-bound face of one dual interface: its type information, and for each member, in the
// order of the type information, the C++ function that carries it out.
class TDispatchTable {
public:
    using TFitsFunc = bool (*)(const TMemberInfo&);
    using TCallFunc = void (*)(IDispatch*, const TMemberInfo&, std::span<Variant>, Variant*);
    struct TBinding {
        TFitsFunc Fits;
        TCallFunc Call;
    };

    // Binds the interface's member functions, given in the order of Info's members. Raises
    // std::logic_error when their number or a signature does not match the type information.
    template <auto... Methods>
    static TDispatchTable Make(const TInterfaceInfo& Info) {
        return TDispatchTable(Info, {TBinding{&AutoDetail::TThunk<Methods>::Fits,
                                              &AutoDetail::TThunk<Methods>::Call}...});
    }

    const TInterfaceInfo& Info() const { return FInfo; }

    // IDispatch::Invoke for an object of Class whose interface this table describes. A failure
    // raised by the member becomes DISP_E_EXCEPTION with the exception's message as description
    // and the class's ProgID as source.
    HRESULT Invoke(IDispatch* Self, const TCoClassInfo& Class, DISPID DispId, uint16_t Flags,
                   std::span<Variant> Args, Variant* Result, TExcepInfo* ExcepInfo,
                   uint32_t* ArgErr) const;

private:
    TDispatchTable(const TInterfaceInfo& Info, std::vector<TBinding> Bindings);

    const TInterfaceInfo& FInfo;
    std::vector<TBinding> FBindings;
};

// An automation object implementing the dual interface I. I derives from IDispatch and has
// `static const TDispatchTable& DispatchTable()`.
template <class I>
class TAutoObject : public TDispatchImpl<I>, public TComObject {
public:
    HRESULT Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                   TExcepInfo* ExcepInfo, uint32_t* ArgErr) override {
        return I::DispatchTable().Invoke(this, ClassInfo(), DispId, Flags, Args, Result, ExcepInfo,
                                         ArgErr);
    }
    IDispatch* DispatchInterface() override { return this; }

protected:
    explicit TAutoObject(const TCoClassInfo& Class)
        : TDispatchImpl<I>(&I::DispatchTable().Info())
        , TComObject(Class) {}
};
