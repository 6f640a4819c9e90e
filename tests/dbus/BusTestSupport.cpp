#include "dbus/BusTestSupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TTempDir::TTempDir() {
    char pattern[] = "/tmp/qvsp-dbus-XXXXXX";
    FPath = ::mkdtemp(pattern);
}

TTempDir::~TTempDir() {
    std::error_code error;
    fs::remove_all(FPath, error);
}

TPrivateBus::TPrivateBus(const std::string& Dir, const std::string& ServiceDir,
                         const std::map<std::string, std::string>& Env) {
    const std::string config = Dir + "/bus.conf";
    const std::string addressFile = Dir + "/bus.address";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir="
        << Dir
        << "</listen>\n"
           "  <servicedir>"
        << ServiceDir
        << "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";

    std::vector<std::string> envText;
    for (const auto& [name, value] : Env) {
        envText.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::string configArg = "--config-file=" + config;
    char program[] = "dbus-daemon";
    char nofork[] = "--nofork";
    char print[] = "--print-address=1";
    char* argv[] = {program, configArg.data(), nofork, print, nullptr};
    FPid = ::fork();
    if (FPid == 0) {
        // The daemon ends with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = ::open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::execvpe(program, argv, envp.data());
        ::_exit(127);
    }
    if (FPid < 0) {
        return;
    }
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(addressFile);
        std::string line;
        if (std::getline(in, line) && !in.eof()) {
            FAddress = line;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

TPrivateBus::~TPrivateBus() {
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
}

TCommandResult RunCommand(const QString& Program, const QStringList& Args,
                          const std::map<std::string, std::string>& Env,
                          std::chrono::milliseconds Timeout, const QByteArray& Input) {
    QProcess process;
    QProcessEnvironment environment;
    for (const auto& [name, value] : Env) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    process.setProcessEnvironment(environment);
    process.start(Program, Args);
    TCommandResult result;
    if (!process.waitForStarted(10000)) {
        result.Err = process.errorString();
        return result;
    }
    process.write(Input);
    process.closeWriteChannel();
    const auto end = std::chrono::steady_clock::now() + Timeout;
    bool finished = false;
    while (!(finished = process.waitForFinished(5)) && std::chrono::steady_clock::now() < end) {
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents();
        }
    }
    if (!finished) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.ExitCode = process.exitCode();
    }
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QJsonArray RunBusClient(const std::string& Address, const QJsonArray& Calls, QString& Failure,
                        const std::map<std::string, std::string>& Env) {
    const TCommandResult result =
        RunCommand(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(QVSP_BUS_CLIENT), QString::fromStdString(Address)},
                   Env.empty() ? Environment() : Env, 60s, QJsonDocument(Calls).toJson());
    const QJsonDocument output = QJsonDocument::fromJson(result.Out.toUtf8());
    if (result.ExitCode != 0 || !output.isArray()) {
        Failure = QStringLiteral("exit %1: %2 %3").arg(result.ExitCode).arg(result.Out, result.Err);
        return QJsonArray();
    }
    return output.array();
}

bool WaitServing(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (Condition()) {
            return true;
        }
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        std::this_thread::sleep_for(5ms);
    }
    return Condition();
}

std::map<std::string, std::string>
Environment(const std::map<std::string, std::string>& Overrides) {
    std::map<std::string, std::string> env;
    for (char** var = environ; *var != nullptr; ++var) {
        const std::string text = *var;
        const size_t eq = text.find('=');
        if (eq != std::string::npos) {
            env[text.substr(0, eq)] = text.substr(eq + 1);
        }
    }
    for (const auto& [name, value] : Overrides) {
        env[name] = value;
    }
    return env;
}
