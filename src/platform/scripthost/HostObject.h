#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/DispatchImpl.h"
#include "platform/automation/TypeInfo.h"
#include "platform/automation/Variant.h"
#include "platform/scripthost/HostMemberTable.h"

#include <QString>
#include <span>

// The base of the host classes that rule scripts create by ProgID (Scripting.Dictionary,
// WScript.Shell, Scripting.FileSystemObject and the objects they hand out). Their members are
// described by static type information, so both script engines reach them like the program's
// own classes; unlike those, a member may have optional trailing arguments. GUI thread only,
// like every object a script touches.
class THostObject : public TDispatchImpl<> {
public:
    // A failure the member raises becomes DISP_E_EXCEPTION with the error's code, the source
    // given at construction and the error's message.
    HRESULT Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                   TExcepInfo* ExcepInfo, uint32_t* ArgErr) override;

protected:
    THostObject(const TInterfaceInfo& Info, QString Source);

    // Carries out Member (found by its dispatch identifier and the call's kind) with Args;
    // THostClass checks their number against the member's table entry first.
    virtual Variant Call(const TMemberInfo& Member, std::span<Variant> Args) = 0;

    // Whether argument Index was passed (a missing optional argument may also come as Empty or
    // as the "parameter not found" error value).
    static bool HasArg(std::span<Variant> Args, size_t Index);

private:
    const QString FSource;
};

// The base of the host class T, whose members T declares in a member table:
// `static const THostInterface<T>& Interface()`.
template <class T>
class THostClass : public THostObject {
protected:
    explicit THostClass(QString Source)
        : THostObject(T::Interface().Info(), std::move(Source)) {}

private:
    Variant Call(const TMemberInfo& Member, std::span<Variant> Args) final {
        return T::Interface().Call(static_cast<T&>(*this), Member, Args);
    }
};

// Raises the run-time error Number of the script languages with its text, as an automation
// error with the code 0x800A0000 + Number, which the engines report as error Number.
[[noreturn]] void RaiseScriptRuntimeError(int32_t Number, const QString& Text);
