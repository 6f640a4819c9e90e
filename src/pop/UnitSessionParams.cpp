#include "pop/UnitSessionParams.h"

#include "platform/automation/ComServer.h"

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<TSessionVariables*> TheSessionVariables{nullptr};

} // namespace

void TSessionVariables::SetParamByName(const QString& Name, const Variant& Value) {
    FStore.SetValue(Name, Value);
}

Variant TSessionVariables::GetParamByName(const QString& Name) const {
    return FStore.ValueByName(Name);
}

Variant TSessionVariables::ParamByIndex(int32_t Index) const {
    return FStore.ValueByIndex(Index);
}

QString TSessionVariables::ParamNameByIndex(int32_t Index) const {
    return FStore.NameByIndex(Index);
}

int32_t TSessionVariables::Get_Count() const {
    return FStore.Count();
}

void TSessionVariables::ClearParams() {
    FStore.Clear();
}

void SetSessionVariables(TSessionVariables* Store) {
    TheSessionVariables.store(Store);
}

TSessionVariables* SessionVariables() {
    return TheSessionVariables.load();
}

TSessionParams::TSessionParams()
    : TAutoObject(SessionParamsClassInfo) {}

TSessionVariables& TSessionParams::Store() {
    TSessionVariables* store = SessionVariables();
    if (!store) {
        throw std::runtime_error("The session variables are not available: the main window "
                                 "does not exist");
    }
    return *store;
}

void TSessionParams::SetParamByName(const QString& Name, const Variant& Value) {
    Store().SetParamByName(Name, Value);
}

Variant TSessionParams::GetParamByName(const QString& Name) {
    return Store().GetParamByName(Name);
}

int32_t TSessionParams::Get_Count() {
    return Store().Get_Count();
}

void CreateSessionParamsFactory() {
    ComServer().AddFactory(MakeAutoObjectFactory<TSessionParams>(SessionParamsClassInfo));
}
