#pragma once

#include "TestObject.h"
#include "platform/scripthost/JScriptEngine.h"
#include "platform/scripthost/ScriptControl.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

// A JScript host with an application object, the engine registered, and a record of the errors
// the host's OnError event reported (with the error as it stood when the event was raised).
class ScriptHostTest : public ::testing::Test {
protected:
    ScriptHostTest() {
        RegisterJScriptEngine();
        Host.SetLanguage(QStringLiteral("JScript"));
        Host.OnError = [this](TScriptControl& Sender) {
            Reported.push_back(Sender.Error().Info());
        };
    }

    // Runs Code's function f (or Name) after adding Code; the result.
    Variant RunCode(const QString& Code, const QString& Name = QStringLiteral("f")) {
        Host.AddCode(Code);
        return Host.Run(Name);
    }

    // The error that Work raised; fails the test when it raised none.
    template <class F>
    TScriptErrorInfo ErrorOf(F&& Work) {
        try {
            Work();
        } catch (const EScriptError& e) {
            return e.Info();
        }
        ADD_FAILURE() << "no script error";
        return {};
    }

    static inline int argc = 1;
    static inline char arg0[] = "test_scripthost";
    static inline char* argv[] = {arg0, nullptr};
    QCoreApplication App{argc, argv};
    TScriptControl Host;
    std::vector<TScriptErrorInfo> Reported;
};
