// qvscript: runs a script file through the program's script host, in the manner of a console
// script host, for rule authors and tests.
//
//   qvscript [--timeout ms] script-file [argument ...] [--pop name=value ...]
//
// The language follows the file's extension as the pop object chooses it (".js" JScript, any
// other VBScript). The script's top-level code runs first; with --pop, its function ScreenPop is
// then called with the pairs as Params. Scripts see WScript, Params and SessionParams. A script
// error prints the file, line, source and description to standard error; the exit code is then
// 1 (2 for wrong usage), otherwise 0 or the code given to WScript.Quit.

#include "WScriptObject.h"
#include "platform/scripthost/JScriptEngine.h"
#include "platform/scripthost/ScriptControl.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"
#include "vbscript/VBScriptEngine.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

void RegisterEngines() {
    RegisterJScriptEngine();
    RegisterVBScriptEngine();
}

struct TOptions {
    QString Script;
    QStringList Arguments;
    bool Pop = false;
    std::vector<std::pair<QString, QString>> Pairs;
    int32_t Timeout = TScriptControl::NoTimeout;
};

void PrintError(const QString& Text) {
    std::fputs((Text + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

std::optional<TOptions> ParseOptions(const QStringList& Args) {
    TOptions options;
    qsizetype i = 1;
    for (; i < Args.size() && Args[i].startsWith(QLatin1String("--")); ++i) {
        if (Args[i] == QLatin1String("--timeout") && i + 1 < Args.size()) {
            bool ok = false;
            options.Timeout = Args[++i].toInt(&ok);
            if (!ok) {
                PrintError(QStringLiteral("qvscript: --timeout needs milliseconds"));
                return std::nullopt;
            }
        } else {
            PrintError(QStringLiteral("qvscript: unknown option ") + Args[i]);
            return std::nullopt;
        }
    }
    if (i >= Args.size()) {
        return std::nullopt;
    }
    options.Script = Args[i++];
    for (; i < Args.size(); ++i) {
        if (options.Pop) {
            const qsizetype equals = Args[i].indexOf(QLatin1Char('='));
            if (equals <= 0) {
                PrintError(QStringLiteral("qvscript: a pop pair is name=value, not ") + Args[i]);
                return std::nullopt;
            }
            options.Pairs.emplace_back(Args[i].left(equals), Args[i].mid(equals + 1));
        } else if (Args[i] == QLatin1String("--pop")) {
            options.Pop = true;
        } else {
            options.Arguments.append(Args[i]);
        }
    }
    return options;
}

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int Run(const TOptions& Options, bool AllowUI) {
    if (!QFileInfo(Options.Script).isFile()) {
        PrintError(QStringLiteral("qvscript: no script file ") + Options.Script);
        return 2;
    }
    TSessionVariables store;
    SetSessionVariables(&store);
    TComPtr<TScriptParams> params(new TScriptParams());
    for (const auto& [name, value] : Options.Pairs) {
        params->SetParamValue(name, Variant(value));
    }

    TScriptControl host;
    host.SetLanguage(RuleFileLanguage(Options.Script));
    host.SetTimeout(Options.Timeout);
    host.SetAllowUI(AllowUI);
    int exitCode = 0;
    std::optional<int32_t> quitCode;
    auto quit = [&](int32_t Code) {
        quitCode = Code;
        host.Interrupt();
    };
    try {
        host.AddObject(QStringLiteral("WScript"),
                       CreateWScriptObject(Options.Script, Options.Arguments, stdout, quit), false);
        host.AddObject(QStringLiteral("Params"), TComPtr<IDispatch>(params.get()), true);
        host.AddObject(QStringLiteral("SessionParams"), TComPtr<IDispatch>(new TSessionParams()),
                       true);
        host.AddCode(ReadRuleFileText(Options.Script));
        if (Options.Pop && !quitCode) {
            host.Run(QStringLiteral("ScreenPop"));
        }
    } catch (const EScriptError& e) {
        if (quitCode) {
            exitCode = *quitCode;
        } else {
            const TScriptErrorInfo& error = e.Info();
            const QString where = error.Line > 0 ? QStringLiteral("%1(%2, %3)")
                                                       .arg(Options.Script)
                                                       .arg(error.Line)
                                                       .arg(error.Column)
                                                 : Options.Script;
            PrintError(QStringLiteral("%1 %2: %3").arg(where, error.Source, error.Description));
            exitCode = 1;
        }
    } catch (const std::exception& e) {
        PrintError(QStringLiteral("qvscript: ") + QString::fromUtf8(e.what()));
        exitCode = 1;
    }
    host.Reset();
    SetSessionVariables(nullptr);
    return quitCode && exitCode == 0 ? *quitCode : exitCode;
}

} // namespace

int main(int argc, char** argv) {
    // Dialogs need a window system; without one the script runs all the same.
    const bool gui = HasDisplay();
    std::unique_ptr<QCoreApplication> app = gui ? std::make_unique<QApplication>(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);
    RegisterEngines();
    const std::optional<TOptions> options = ParseOptions(QCoreApplication::arguments());
    if (!options) {
        PrintError(QStringLiteral(
            "usage: qvscript [--timeout ms] script-file [argument ...] [--pop name=value ...]"));
        return 2;
    }
    return Run(*options, gui);
}
