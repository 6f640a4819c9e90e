/*
 * Carries out calls on the host objects that rule scripts create. Invoke looks up the member by
 * dispatch identifier and call kind in the static type information, then passes it to the class's
 * Call. Any exception raised on the way becomes DISP_E_EXCEPTION, with an exception record filled
 * from the error's code and message.
 */
#include "platform/scripthost/HostObject.h"

#include <stdexcept>

THostObject::THostObject(const TInterfaceInfo& Info, QString Source)
    : TDispatchImpl(&Info)
    , FSource(std::move(Source)) {}

HRESULT THostObject::Invoke(DISPID DispId, uint16_t Flags, std::span<Variant> Args, Variant* Result,
                            TExcepInfo* ExcepInfo, uint32_t*) {
    const TMemberInfo* member = TypeInfo()->FindMember(DispId, Flags);
    if (!member) {
        return DISP_E_MEMBERNOTFOUND;
    }
    auto fail = [&](HRESULT Code, const QString& Description) {
        if (ExcepInfo) {
            *ExcepInfo = {Code, FSource, Description};
        }
        return DISP_E_EXCEPTION;
    };
    try {
        Variant value = Call(*member, Args);
        if (Result) {
            *Result = std::move(value);
        }
        return S_OK;
    } catch (const EOleError& e) {
        // Automation errors keep their own code, such as DISP_E_BADPARAMCOUNT from the member
        // table's count check; any other exception reports E_FAIL.
        return fail(e.ErrorCode(), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return fail(E_FAIL, QString::fromUtf8(e.what()));
    }
}

bool THostObject::HasArg(std::span<Variant> Args, size_t Index) {
    if (Index >= Args.size() || Args[Index].IsEmpty()) {
        return false;
    }
    // Empty and the "parameter not found" error value both count as absent.
    return !(Args[Index].VType() == VT_ERROR && Args[Index].VI4() == DISP_E_PARAMNOTFOUND);
}

void RaiseScriptRuntimeError(int32_t Number, const QString& Text) {
    throw EOleError(Text, static_cast<HRESULT>(0x800A0000u | static_cast<uint32_t>(Number)));
}
