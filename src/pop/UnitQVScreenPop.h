#pragma once

#include "platform/automation/ComPtr.h"
#include "pop/QVScreenPopLib_TLB.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"

#include <QString>

// The pop object: runs the function ScreenPop of the rule file for each pop, with the pop's
// contact pairs as Params and the session variables as SessionParams, in the console window's
// one script host. Every operation returns 0 or an error number with a text in ErrMsg, and logs
// what it did. GUI thread only.
//
// States: uninitialised (InitDone false), ready (InitDone and UseMSScripting), scripting off
// (InitDone, not UseMSScripting).
class TTQVScreenPop : public TAutoObject<IQVScreenPop> {
public:
    TTQVScreenPop();

    int32_t InitNewPop(QString& ErrMsg) override;
    int32_t InitializePop(const QString& ConfigFile, QString& ErrMsg) override;
    int32_t AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg) override;
    int32_t Pop(const QString& Reason, QString& ErrMsg) override;

private:
    // Full path of the rule file, kept even when no file exists there.
    QString FConfigFile;
    // Scripting is on: the host is set up and ScriptParams holds a contact data object.
    bool UseMSScripting = false;
    // The contact data of the current pop, and the session face of the latest pop run. Both are
    // counted here as well as by the host once published, so a reset of the shared host by
    // another object never leaves this object with a destroyed one.
    TComPtr<TScriptParams> ScriptParams;
    TComPtr<TSessionParams> SessionParams;
    // InitializePop has succeeded; never false again.
    bool InitDone = false;
};

// The JScript language for rule files whose extension, upper-cased, is ".JS"; VBScript for any
// other extension and for none.
QString RuleFileLanguage(const QString& ConfigFile);

// The rule file's text as the host compiles it: decoded by its byte-order mark (or as UTF-8,
// else Latin-1), split into lines and joined with CR LF after every line.
QString ReadRuleFileText(const QString& ConfigFile);

// Adds the class factory of TQVScreenPop to the server; the third of the program's three.
void CreateQVScreenPopFactory();
