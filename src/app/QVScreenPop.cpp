#include "app/QVCommandLineParamsU.h"
#include "console/QVApplication.h"
#include "console/QVLog.h"
#include "console/QVScreenPop_Main.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "platform/desktop/SingleInstanceLock.h"
#include "platform/scripthost/JScriptEngine.h"
#include "pop/UnitQVScreenPop.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"
#include "vbscript/VBScriptEngine.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// What this process is, decided once at the start.
enum class TProcessRole {
    // Another instance runs in this session: forward the command-line pop to it and end.
    Forwarder,
    // The one instance of the session: the console window and the GUI loop.
    FirstInstance,
};

// The single-instance lock, held until the process ends; never released before.
TSingleInstanceLock& InstanceLock() {
    static TSingleInstanceLock lock;
    return lock;
}

TProcessRole DecideRole() {
    return InstanceLock().CreateAlreadyExists("QVScreenPopMutex") ? TProcessRole::Forwarder
                                                                  : TProcessRole::FirstInstance;
}

void RegisterAutomationFactories() {
    CreateScriptParamsFactory();
    CreateSessionParamsFactory();
    CreateQVScreenPopFactory();
}

// The languages of rule scripts.
void RegisterScriptEngines() {
    RegisterJScriptEngine();
    RegisterVBScriptEngine();
}

int RunForwarder() {
    // This process has no console window: its errors go to standard error.
    QVLog::TStdErrLog log;
    QVLog::SetLog(&log);
    ForwardCommandLinePop();
    QVLog::SetLog(nullptr);
    return 0;
}

int RunFirstInstance(int argc, char** argv) {
    TQVApplication app(argc, argv);
    RegisterScriptEngines();
    // The window starts hidden and closing it only hides it: the GUI loop ends on Exit or on a
    // shutdown request only.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("QVScreenPop"));
    // The automation server: the class factories in their order, registered from the GUI thread,
    // which is the apartment every factory-made object lives in.
    RegisterAutomationFactories();
    TGuiApartment apartment;
    ComServer().RegisterClassObjects(apartment.Apartment());

    auto form = std::make_unique<TForm1>();
    const int exitCode = TQVApplication::exec();
    form.reset();
    ComServer().Finalize();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    try {
        SetCommandLineArguments(argc, argv);
        switch (DecideRole()) {
        case TProcessRole::Forwarder:
            return RunForwarder();
        case TProcessRole::FirstInstance:
            return RunFirstInstance(argc, argv);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QVScreenPop: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "QVScreenPop: unknown error\n");
    }
    return 1;
}
