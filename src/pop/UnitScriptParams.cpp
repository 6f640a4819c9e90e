#include "pop/UnitScriptParams.h"

#include "platform/automation/ComServer.h"

TNameValueStore::TNameValueStore()
    : Values({{0, 0}})
    , FCount(0) {}

// Letter case is ignored by Unicode case folding, the same in every locale: a locale's own
// casing rules (Turkish dotted and dotless i) would make contactId and ContactID two names.
int32_t TNameValueStore::IndexOfName(const QString& Name) const {
    for (int32_t i = 0; i < Names.size(); ++i) {
        if (Names[i].compare(Name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void TNameValueStore::SetValue(const QString& Name, const Variant& Value) {
    const int32_t index = IndexOfName(Name);
    if (index >= 0) {
        Values.At({index}) = Value;
        return;
    }
    Values.RedimPreserve(FCount + 1);
    Values.At({FCount}) = Value;
    Names.append(Name);
    ++FCount;
}

Variant TNameValueStore::ValueByName(const QString& Name) const {
    const int32_t index = IndexOfName(Name);
    return index >= 0 ? Values.At({index}) : Variant(QString());
}

Variant TNameValueStore::ValueByIndex(int32_t Index) const {
    return Index >= 0 && Index < FCount ? Values.At({Index}) : Variant(QString());
}

QString TNameValueStore::NameByIndex(int32_t Index) const {
    return Index >= 0 && Index < FCount ? Names[Index] : QString();
}

void TNameValueStore::Clear() {
    Names.clear();
    Values = TVarArray({{0, 0}});
    FCount = 0;
}

TScriptParams::TScriptParams()
    : TAutoObject(ScriptParamsClassInfo) {}

void TScriptParams::SetParamValue(const QString& Name, const Variant& Value) {
    FStore.SetValue(Name, Value);
}

Variant TScriptParams::ParamByName(const QString& Name) {
    return FStore.ValueByName(Name);
}

void TScriptParams::ClearParams() {
    FStore.Clear();
}

int32_t TScriptParams::Get_Count() {
    return FStore.Count();
}

Variant TScriptParams::ParamByIndex(int32_t Index) {
    return FStore.ValueByIndex(Index);
}

void CreateScriptParamsFactory() {
    ComServer().AddFactory(MakeAutoObjectFactory<TScriptParams>(ScriptParamsClassInfo));
}
