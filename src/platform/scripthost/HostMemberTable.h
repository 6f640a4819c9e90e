#pragma once

#include "platform/automation/AutoErrors.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/TypeInfo.h"
#include "platform/automation/Variant.h"

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The member tables of the host classes: each member declared once, and the type information
// and dispatch built from the table.

// Parameters of host members, as their tables write them.
namespace HostParam {
constexpr TParamInfo In(const char* Name, VARTYPE Type = VT_VARIANT) {
    return {Name, Type, PARAMFLAG_FIN};
}
// The member's result, last.
constexpr TParamInfo Result(const char* Name, VARTYPE Type) {
    return {Name, Type, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL};
}
} // namespace HostParam

// A member's argument count without an upper limit.
inline constexpr size_t AnyArgCount = static_cast<size_t>(-1);

// One member of the host class T, declared once: its name, dispatch identifier and kind, its
// parameters, the numbers of arguments a call may pass (MinArgs .. MaxArgs; the parameters
// past MinArgs are optional trailing ones), and the function that carries it out. A row of a
// member table, read while the table's expression lasts.
template <class T>
struct THostMember {
    using TCall = Variant (*)(T& Object, std::span<Variant> Args);

    THostMember(const char* Name, DISPID DispId, TMemberKind Kind,
                std::initializer_list<TParamInfo> Params, size_t MinArgs, size_t MaxArgs,
                TCall Call)
        : Name(Name)
        , DispId(DispId)
        , Kind(Kind)
        , Params(Params)
        , MinArgs(MinArgs)
        , MaxArgs(MaxArgs)
        , Call(Call) {}

    const char* Name;
    DISPID DispId;
    TMemberKind Kind;
    std::initializer_list<TParamInfo> Params;
    size_t MinArgs;
    size_t MaxArgs;
    TCall Call;
};

// The members of the host class T: the type information the engines read, built from T's
// member table, and each member's argument counts and function. Lives as long as the program.
template <class T>
class THostInterface {
public:
    // Raises std::logic_error when a member's argument counts do not fit its parameters.
    THostInterface(const char* Name, const GUID& IID, std::initializer_list<THostMember<T>> Members,
                   uint16_t Flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION |
                                    TYPEFLAG_FDISPATCHABLE)
        : FInfo{Name, IID, 1, 0, Flags, {}} {
        // The parameters are copied: the table's lists live only as long as its expression.
        FParams.reserve(Members.size());
        for (const THostMember<T>& member : Members) {
            FParams.emplace_back(member.Params);
            FMembers.push_back({member.Name, member.DispId, member.Kind, FParams.back()});
            FEntries.push_back({member.MinArgs, member.MaxArgs, member.Call});
            const size_t params = FMembers.back().ArgCount();
            if (member.MinArgs > params ||
                (member.MaxArgs != params && member.MaxArgs != AnyArgCount)) {
                throw std::logic_error(std::string(Name) + "." + member.Name +
                                       ": argument counts that do not fit the parameters");
            }
        }
        FInfo.Members = FMembers;
    }
    THostInterface(const THostInterface&) = delete;
    THostInterface& operator=(const THostInterface&) = delete;

    const TInterfaceInfo& Info() const { return FInfo; }
    // Carries out Member, one of Info's members, on Object. Raises
    // EOleSysError(DISP_E_BADPARAMCOUNT) when the member does not take that many arguments.
    Variant Call(T& Object, const TMemberInfo& Member, std::span<Variant> Args) const {
        const TEntry& entry = FEntries[static_cast<size_t>(&Member - FMembers.data())];
        if (Args.size() < entry.MinArgs || Args.size() > entry.MaxArgs) {
            throw EOleSysError(DISP_E_BADPARAMCOUNT);
        }
        return entry.Call(Object, Args);
    }

private:
    struct TEntry {
        size_t MinArgs;
        size_t MaxArgs;
        typename THostMember<T>::TCall Call;
    };

    std::vector<std::vector<TParamInfo>> FParams;
    std::vector<TMemberInfo> FMembers;
    // Element i belongs to FMembers[i].
    std::vector<TEntry> FEntries;
    TInterfaceInfo FInfo;
};
