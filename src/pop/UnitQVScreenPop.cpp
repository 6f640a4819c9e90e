#include "pop/UnitQVScreenPop.h"

#include "log/QVErrorNumbers.h"
#include "log/QVLog.h"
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

// The pop's key: its screenPopHash as the rule sees it; empty when it has none.
QString PopKeyOf(TScriptParams& Params) {
    try {
        return Params.ParamByName(QStringLiteral("screenPopHash")).ToString();
    } catch (const std::exception&) {
        return QString();
    }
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
        ErrMsg = QString::fromLatin1(QVErrors::TextInitializationAlreadyDone);
        Log(QStringLiteral("InitializePop: ") + ErrMsg);
        return QVErrors::InitializationAlreadyDone;
    }
    FConfigFile = ConfigFile;
    Log(QStringLiteral("InitializePop: ConfigFile = ") + FConfigFile);
    try {
        if (!FileExists(FConfigFile)) {
            UseMSScripting = false;
            ErrMsg = QString::fromLatin1(QVErrors::TextInitializePopNoScriptFile) + FConfigFile;
            Log(ErrMsg);
            return QVErrors::ScriptFileNotFound;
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
        ErrMsg = QString::fromLatin1(QVErrors::TextInitializePopError) + MessageOf(e) +
                 QLatin1Char('\'');
        return QVErrors::PopObjectException;
    }
    InitDone = true;
    ErrMsg = QStringLiteral("Initalization successful");
    Log(QStringLiteral("InitializePop: ") + ErrMsg);
    return 0;
}

int32_t TTQVScreenPop::InitNewPop(QString& ErrMsg) {
    ErrMsg.clear();
    if (!InitDone) {
        ErrMsg = QString::fromLatin1(QVErrors::TextInitNewPopNotInitialized);
        Log(QStringLiteral("InitNewPop: ") + ErrMsg);
        return QVErrors::NotInitialized;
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
            ErrMsg = QString::fromLatin1(QVErrors::TextInitNewPopError) + MessageOf(e) +
                     QLatin1Char('\'');
            return QVErrors::PopObjectException;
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
                 QString::fromLatin1(QVErrors::TextNotInitialized);
        Log(QStringLiteral("AddKeyValue: ") + ErrMsg);
        return QVErrors::NotInitialized;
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
        ErrMsg =
            QString::fromLatin1(QVErrors::TextAddKeyValueError) + MessageOf(e) + QLatin1Char('\'');
        return QVErrors::PopObjectException;
    }
    return 0;
}

int32_t TTQVScreenPop::Pop(const QString& Reason, QString& ErrMsg) {
    ErrMsg.clear();
    if (!InitDone) {
        ErrMsg =
            QStringLiteral("Pop (") + Reason + QString::fromLatin1(QVErrors::TextNotInitialized);
        Log(QStringLiteral("Pop: ") + ErrMsg);
        return QVErrors::NotInitialized;
    }
    if (!FileExists(FConfigFile)) {
        ErrMsg = QStringLiteral("Pop (") + Reason +
                 QString::fromLatin1(QVErrors::TextPopNoScriptFile) + FConfigFile;
        Log(ErrMsg);
        return QVErrors::ScriptFileNotFound;
    }
    int32_t res = QVErrors::NoError;
    if (UseMSScripting) {
        const QString popKey = PopKeyOf(*ScriptParams);
        try {
            TVarArray args({{0, -1}});
            SessionParams = new TSessionParams();
            TScriptControl& host = Host();
            Console().RuleStarting(FConfigFile, popKey);
            host.AddObject(QStringLiteral("Params"), TComPtr<IDispatch>(ScriptParams.get()), true);
            host.AddObject(QStringLiteral("SessionParams"), TComPtr<IDispatch>(SessionParams.get()),
                           true);
            host.AddCode(ReadRuleFileText(FConfigFile));
            host.Run(QStringLiteral("ScreenPop"), args);
            Log(QStringLiteral("Pop: function ScreenPop executed in script"));
        } catch (const std::exception& e) {
            Log(QStringLiteral("Pop - Error: ") + MessageOf(e));
            ErrMsg = QStringLiteral("Pop (") + Reason +
                     QString::fromLatin1(QVErrors::TextScriptFailed) + MessageOf(e) +
                     QLatin1Char('\'');
            res = QVErrors::ScriptFailed;
        }
        if (IPopConsole* console = PopConsole()) {
            console->RuleEnded(FConfigFile, popKey, res, ErrMsg);
        }
    }
    Log(QStringLiteral("Pop: ") + ErrMsg);
    return res;
}

void CreateQVScreenPopFactory() {
    ComServer().AddFactory(MakeAutoObjectFactory<TTQVScreenPop>(TQVScreenPopClassInfo));
}
