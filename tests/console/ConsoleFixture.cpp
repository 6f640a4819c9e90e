#include "ConsoleFixture.h"

#include "console/QVApplication.h"
#include "intake/HttpTestClient.h"
#include "registry/TempHives.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::string gRoot;
// A port that nothing listens on at start, for the window's HTTP endpoint, so that tests running
// side by side never compete for one port.
int gPort = 0;

} // namespace

void InitConsoleTestApp(const char* Locale) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    setenv("LC_ALL", Locale, 1);
    setenv("LANG", Locale, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char pattern[] = "/tmp/qvsp-console-XXXXXX";
    gRoot = mkdtemp(pattern);
    std::filesystem::create_directories(gRoot + "/config/QVScreenPop");
    std::filesystem::create_directories(gRoot + "/xdg");
    std::filesystem::create_directories(gRoot + "/runtime");
    gPort = FreePort();
    std::ofstream(gRoot + "/config/QVScreenPop/user.reg") << UserHiveWithPort(gPort);
    setenv("XDG_CONFIG_HOME", (gRoot + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (gRoot + "/xdg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (gRoot + "/runtime").c_str(), 1);
    static int argc = 1;
    static char name[] = "test_console";
    static char* argv[] = {name, nullptr};
    new TQVApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

int TestPort() {
    return gPort;
}

const std::string& TestConfigRoot() {
    return gRoot;
}

TConsoleUnderTest::TConsoleUnderTest()
    : Dialogs(std::make_shared<TScriptedDialogs::TState>()) {
    auto tray = std::make_unique<TRecordingTrayArea>();
    Tray = tray.get();
    SetTrayArea(std::move(tray));
    Form = std::make_unique<TForm1>(std::make_unique<TScriptedDialogs>(Dialogs));
    QCoreApplication::processEvents();
}

TConsoleUnderTest::~TConsoleUnderTest() {
    Form.reset();
    QCoreApplication::processEvents();
    SetTrayArea(nullptr);
}

int RunGuiLoop(int TimeoutMs) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(TimeoutMs);
    return QCoreApplication::exec();
}

std::vector<std::string> LogTexts(const TForm1& Form) {
    std::vector<std::string> texts;
    for (const auto& line : Form.LogLines()) {
        const bool stamped = line.size() >= 24 && line[4] == '-' && line[23] == ' ';
        texts.push_back(stamped ? line.substr(24) : line);
    }
    return texts;
}
