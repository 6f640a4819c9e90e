// Fuzz target for the VBScript engine: any text, compiled and run, must end with a result or a
// script error; never a crash, a hang or a failed sanitizer check. Each input runs under a
// watchdog that interrupts the engine after a short time, as the host's time-out does.

#include "platform/scripthost/ScriptEngine.h"
#include "vbscript/VBScriptEngine.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

class TQuietSite : public IScriptSite {
public:
    TComPtr<IDispatch> CreateObject(const QString&) override { return {}; }
    bool AllowUI() const override { return false; }
    int32_t MessageBox(const QString&, int32_t, const QString&) override { return 1; }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// Interrupts Engine when the time is up, unless the run ended first.
class TWatchdog {
public:
    TWatchdog(IScriptEngine& Engine, std::chrono::milliseconds Limit)
        : FThread([this, &Engine, Limit] {
            std::unique_lock lock(FLock);
            if (!FDone.wait_for(lock, Limit, [this] { return FFinished; })) {
                // Keep interrupting: a call may begin after the first interruption.
                while (!FFinished) {
                    Engine.Interrupt();
                    FDone.wait_for(lock, std::chrono::milliseconds(5));
                }
            }
        }) {}
    ~TWatchdog() {
        {
            std::lock_guard lock(FLock);
            FFinished = true;
        }
        FDone.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock; // guards FFinished
    std::condition_variable FDone;
    bool FFinished = false;
    std::thread FThread;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString code =
        QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    TQuietSite site;
    std::unique_ptr<IScriptEngine> engine = CreateVBScriptEngine(site);
    TWatchdog watchdog(*engine, std::chrono::milliseconds(300));
    try {
        engine->AddCode(code);
        engine->Run(QStringLiteral("Main"), {});
    } catch (const EScriptError&) {
    }
    return 0;
}
