#include "ConsoleFixture.h"

#include "app/QVCommandLineParamsU.h"
#include "intake/HttpTestClient.h"
#include "platform/desktop/QVApplication.h"
#include "registry/TempHives.h"
#include "workbench/QVScriptEditor.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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
    Pipeline = std::make_unique<TPopPipeline>([] { return GetCommandLinePop(); });
    Form = std::make_unique<TForm1>(*Pipeline, std::make_unique<TScriptedDialogs>(Dialogs));
    QCoreApplication::processEvents();
}

TConsoleUnderTest::~TConsoleUnderTest() {
    Form.reset();
    Pipeline.reset();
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

void ExpectNothingClipped(const TForm1& Form) {
    const QRect client = Form.rect();
    for (const QWidget* w : {static_cast<const QWidget*>(Form.MemoLog),
                             static_cast<const QWidget*>(Form.MemoViewScript),
                             static_cast<const QWidget*>(Form.ValueListEditor)}) {
        const QRect r(w->mapTo(&Form, QPoint(0, 0)), w->size());
        EXPECT_TRUE(client.contains(r)) << w->objectName().toStdString();
        EXPECT_GE(r.height(), 5 * w->fontMetrics().lineSpacing()) << w->objectName().toStdString();
    }
    const QTableWidget& grid = *Form.ValueListEditor;
    const QHeaderView& header = *grid.horizontalHeader();
    EXPECT_LE(header.length(), grid.viewport()->width()) << "the columns fit the grid";
    for (int column = 0; column < grid.columnCount(); ++column) {
        const int width = grid.columnWidth(column);
        const QString title = grid.horizontalHeaderItem(column)->text();
        EXPECT_LT(header.fontMetrics().horizontalAdvance(title), width) << title.toStdString();
        for (int row = 0; row < grid.rowCount(); ++row) {
            if (const QTableWidgetItem* item = grid.item(row, column)) {
                EXPECT_LT(grid.fontMetrics().horizontalAdvance(item->text()), width)
                    << item->text().toStdString();
            }
        }
    }
}
