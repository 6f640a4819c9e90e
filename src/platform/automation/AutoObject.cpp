#include "platform/automation/AutoObject.h"

#include "platform/automation/ComServer.h"

TComObject::TComObject(const TCoClassInfo& ClassInfo)
    : FClassInfo(ClassInfo) {}

TComObject::~TComObject() {
    if (FCountedInServer) {
        ComServer().CountObject(false);
    }
}

void TComObject::CountInServer() {
    if (!FCountedInServer) {
        FCountedInServer = true;
        ComServer().CountObject(true);
    }
}

TDispatchTable::TDispatchTable(const TInterfaceInfo& Info, std::vector<TBinding> Bindings)
    : FInfo(Info)
    , FBindings(std::move(Bindings)) {
    if (FBindings.size() != FInfo.Members.size()) {
        throw std::logic_error(std::string("Dispatch table of ") + FInfo.Name + " binds " +
                               std::to_string(FBindings.size()) + " functions to " +
                               std::to_string(FInfo.Members.size()) + " members");
    }
    for (size_t i = 0; i < FBindings.size(); ++i) {
        if (!FBindings[i].Fits(FInfo.Members[i])) {
            throw std::logic_error(std::string("Dispatch table of ") + FInfo.Name + ": member " +
                                   FInfo.Members[i].Name +
                                   " does not match its function's signature");
        }
    }
}

HRESULT TDispatchTable::Invoke(IDispatch* Self, const TCoClassInfo& Class, DISPID DispId,
                               uint16_t Flags, std::span<Variant> Args, Variant* Result,
                               TExcepInfo* ExcepInfo, uint32_t* ArgErr) const {
    const TMemberInfo* member = FInfo.FindMember(DispId, Flags);
    if (!member) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (Args.size() != member->ArgCount()) {
        return DISP_E_BADPARAMCOUNT;
    }
    const TBinding& binding = FBindings[static_cast<size_t>(member - FInfo.Members.data())];
    auto fail = [&](HRESULT Code, const QString& Description) {
        if (ExcepInfo) {
            *ExcepInfo = {Code, Class.ProgID(), Description};
        }
        return DISP_E_EXCEPTION;
    };
    try {
        binding.Call(Self, *member, Args, Result);
        return S_OK;
    } catch (const AutoDetail::EBadArgument& e) {
        if (ArgErr) {
            *ArgErr = e.Index;
        }
        return e.Code;
    } catch (const EOleError& e) {
        return fail(e.ErrorCode(), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return fail(E_FAIL, QString::fromUtf8(e.what()));
    } catch (...) {
        return fail(E_FAIL, HResultText(E_FAIL));
    }
}
