#include "pop/UnitQVScreenPop.h"

#include "console/QVLog.h"
#include "platform/automation/ComServer.h"
#include "platform/scripthost/ScriptControl.h"
#include "platform/scripthost/ScriptText.h"
#include "pop/QVPopConsole.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace {

void Log(const QString& Text) {
    QVLog::LogStr(Text.toStdString());
}

QString MessageOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

bool FileExists(const QString& Path) {
    return !Path.isEmpty() && QFileInfo(Path).isFile();
}

IPopConsole& Console() {
    IPopConsole* console = PopConsole();
    if (!console) {
        throw std::runtime_error("The console window does not exist");
    }
    return *console;
}

TScriptControl& Host() {
    TScriptControl* host = Console().GetScriptControl();
    if (!host) {
        throw std::runtime_error("The console window has no script host");
    }
    return *host;
}

} // namespace

QString RuleFileLanguage(const QString& ConfigFile) {
    const QString name = ConfigFile.mid(ConfigFile.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot).toUpper();
    return extension == QLatin1String(".JS") ? QStringLiteral("JScript")
                                             : QStringLiteral("VBScript");
}

QString ReadRuleFileText(const QString& ConfigFile) {
    QStringList lines = ReadScriptTextFile(ConfigFile).split(QRegularExpression("\r\n|\r|\n"));
    // A line break at the end closes the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

TTQVScreenPop::TTQVScreenPop()
    : TAutoObject(TQVScreenPopClassInfo) {}

int32_t TTQVScreenPop::InitializePop(const QString& ConfigFile, QString& ErrMsg) {
    ErrMsg.clear();
    if (InitDone) {
        ErrMsg = QStringLiteral("Initilization already done!");
        Log(QStringLiteral("InitializePop: ") + ErrMsg);
        return 18000;
    }
    FConfigFile = ConfigFile;
    Log(QStringLiteral("InitializePop: ConfigFile = ") + FConfigFile);
    try {
        if (!FileExists(FConfigFile)) {
            UseMSScripting = false;
            ErrMsg = QStringLiteral("InitializePop failed: script file does not exist. File = ") +
                     FConfigFile;
            Log(ErrMsg);
            return 18001;
        }
        IPopConsole& console = Console();
        console.SetDefaultScriptFile(FConfigFile.toStdString());
        if (!console.GetScriptControl()) {
            console.SetScriptControl(std::make_unique<TScriptControl>());
        }
        TScriptControl& host = Host();
        UseMSScripting = true;
        host.SetLanguage(RuleFileLanguage(FConfigFile));
        host.SetTimeout(30000);
        host.SetSitehWnd(console.ConsoleHandle());
        host.SetAllowUI(true);
        host.Reset();
        ScriptParams = new TScriptParams();
        console.ClearKeyValueListFromCOM();
    } catch (const std::exception& e) {
        UseMSScripting = false;
        Log(QStringLiteral("InitializePop: Error = ") + MessageOf(e));
        ErrMsg = QStringLiteral("InitializePop failed: Error '") + MessageOf(e) + QLatin1Char('\'');
        return 18003;
    }
    InitDone = true;
    ErrMsg = QStringLiteral("Initalization successful");
    Log(QStringLiteral("InitializePop: ") + ErrMsg);
    return 0;
}

int32_t TTQVScreenPop::InitNewPop(QString& ErrMsg) {
    ErrMsg.clear();
    if (!InitDone) {
        ErrMsg = QStringLiteral("InitNewPop failed: Support system not initialized");
        Log(QStringLiteral("InitNewPop: ") + ErrMsg);
        return 18004;
    }
    if (UseMSScripting) {
        try {
            Host().Reset();
            ScriptParams = new TScriptParams();
            ScriptParams->ClearParams();
            Console().ClearKeyValueListFromCOM();
        } catch (const std::exception& e) {
            UseMSScripting = false;
            Log(QStringLiteral("InitNewPop: ") + MessageOf(e));
            ErrMsg =
                QStringLiteral("InitNewPop failed: Error '") + MessageOf(e) + QLatin1Char('\'');
            return 18003;
        }
    }
    ErrMsg = QStringLiteral("OK");
    Log(QStringLiteral("InitNewPop: ") + ErrMsg);
    return 0;
}

int32_t TTQVScreenPop::AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg) {
    ErrMsg.clear();
    if (!InitDone) {
        ErrMsg = QStringLiteral("AddKeyValue (") + Key + QLatin1Char('=') + Value +
                 QStringLiteral(") failed: Support system not initialized");
        Log(QStringLiteral("AddKeyValue: ") + ErrMsg);
        return 18004;
    }
    try {
        if (UseMSScripting) {
            ScriptParams->SetParamValue(Key, Variant(Value));
            Console().AddKeyValueFromCOM(Key.toStdString(), Value.toStdString());
        }
        ErrMsg = QStringLiteral("Key/Value set: ") + Key + QLatin1Char('=') + Value;
        Log(QStringLiteral("AddKeyValue: ") + ErrMsg);
    } catch (const std::exception& e) {
        Log(QStringLiteral("AddKeyValue: Error = ") + MessageOf(e));
        ErrMsg = QStringLiteral("AddKeyValue failed: Error '") + MessageOf(e) + QLatin1Char('\'');
        return 18003;
    }
    return 0;
}

int32_t TTQVScreenPop::Pop(const QString& Reason, QString& ErrMsg) {
    ErrMsg.clear();
    if (!InitDone) {
        ErrMsg = QStringLiteral("Pop (") + Reason +
                 QStringLiteral(") failed: Support system not initialized");
        Log(QStringLiteral("Pop: ") + ErrMsg);
        return 18004;
    }
    if (!FileExists(FConfigFile)) {
        ErrMsg = QStringLiteral("Pop (") + Reason +
                 QStringLiteral(") failed: script file does not exist. File = ") + FConfigFile;
        Log(ErrMsg);
        return 18001;
    }
    int32_t res = 0;
    if (UseMSScripting) {
        try {
            TVarArray args({{0, -1}});
            SessionParams = new TSessionParams();
            TScriptControl& host = Host();
            host.AddObject(QStringLiteral("Params"), TComPtr<IDispatch>(ScriptParams.get()), true);
            host.AddObject(QStringLiteral("SessionParams"), TComPtr<IDispatch>(SessionParams.get()),
                           true);
            host.AddCode(ReadRuleFileText(FConfigFile));
            host.Run(QStringLiteral("ScreenPop"), args);
            Log(QStringLiteral("Pop: function ScreenPop executed in script"));
        } catch (const std::exception& e) {
            Log(QStringLiteral("Pop - Error: ") + MessageOf(e));
            ErrMsg = QStringLiteral("Pop (") + Reason + QStringLiteral(") failed: Error '") +
                     MessageOf(e) + QLatin1Char('\'');
            res = 18005;
        }
    }
    Log(QStringLiteral("Pop: ") + ErrMsg);
    return res;
}

void CreateQVScreenPopFactory() {
    ComServer().AddFactory(MakeAutoObjectFactory<TTQVScreenPop>(TQVScreenPopClassInfo));
}
