#pragma once

#include "pop/QVScreenPopLib_TLB.h"
#include "pop/UnitScriptParams.h"

// The session variables: named values that survive from one pop to the next until the program
// ends. Exactly one store exists; the main window creates it and holds it. GUI thread only.
class TSessionVariables {
public:
    // Adds the pair or replaces the value, as TScriptParams::SetParamValue.
    void SetParamByName(const QString& Name, const Variant& Value);
    // The value stored under Name, or the empty text.
    Variant GetParamByName(const QString& Name) const;
    // The value of pair Index, or the empty text.
    Variant ParamByIndex(int32_t Index) const;
    // The name of pair Index, or the empty text.
    QString ParamNameByIndex(int32_t Index) const;
    int32_t Get_Count() const;
    void ClearParams();

private:
    TNameValueStore FStore;
};

// The program's one session store, which every SessionParams object reaches: the main window
// sets it right after creating the store, and sets null before destroying it.
void SetSessionVariables(TSessionVariables* Store);
TSessionVariables* SessionVariables();

// A face of the session store for rule scripts and other programs, "SessionParams"; it has no
// data of its own. Each member raises when no session store exists. GUI thread only.
class TSessionParams : public TAutoObject<ISessionParams> {
public:
    TSessionParams();

    void SetParamByName(const QString& Name, const Variant& Value) override;
    Variant GetParamByName(const QString& Name) override;
    int32_t Get_Count() override;

private:
    static TSessionVariables& Store();
};

// Adds the class factory of SessionParams to the server; the second of the program's three.
void CreateSessionParamsFactory();
