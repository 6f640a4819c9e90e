#pragma once

#include "platform/WindowMessages.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class TScriptControl;

// What the pop object needs of the console window: the process's one script host (held by the
// window), the window's handle, and the window's reactions to a pop. The console window installs
// itself with SetPopConsole while it exists. GUI thread only.
class IPopConsole {
public:
    // The window's field ScriptControl: null until the first pop object creates the host.
    virtual TScriptControl* GetScriptControl() = 0;
    // Hands the window a new script host to keep; its error event is connected to
    // OnScriptError by the window.
    virtual void SetScriptControl(std::unique_ptr<TScriptControl> Control) = 0;
    // The parent window for dialogs that scripts show.
    virtual HWND ConsoleHandle() const = 0;
    // The console's default script folder follows the rule file's folder.
    virtual void SetDefaultScriptFile(const std::string& DefScriptFileName) = 0;
    // Empties the contact-data editor (no effect during a test run).
    virtual void ClearKeyValueListFromCOM() = 0;
    // Shows one contact pair in the contact-data editor (no effect during a test run).
    virtual void AddKeyValueFromCOM(const std::string& Key, const std::string& Value) = 0;
    // A pop's rule file is about to be compiled and run (for a real pop or a test run);
    // PopKey is the pop's screenPopHash, empty when it has none.
    virtual void RuleStarting(const QString& /*RuleFile*/, const QString& /*PopKey*/) {}
    // The rule has run: Result is 0 or the error number, ErrMsg the pop object's result text.
    virtual void RuleEnded(const QString& /*RuleFile*/, const QString& /*PopKey*/,
                           int32_t /*Result*/, const QString& /*ErrMsg*/) {}

protected:
    ~IPopConsole() = default;
};

// The console that pop objects use; null removes it.
void SetPopConsole(IPopConsole* Console);
IPopConsole* PopConsole();
