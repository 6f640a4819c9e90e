#include "ScriptedPop.h"

#include <stdexcept>
#include <thread>

namespace {

std::mutex Lock;
TPopScript Script;            // guarded by Lock
std::vector<std::string> Log; // guarded by Lock
size_t InitNewPopCalls = 0;   // guarded by Lock
int PopCalls = 0;             // guarded by Lock

} // namespace

std::atomic<int> TScriptedPop::Created{0};
std::atomic<int> TScriptedPop::Alive{0};

TScriptedPop::TScriptedPop()
    : TAutoObject(TQVScreenPopClassInfo)
    , FNumber(++Created) {
    ++Alive;
}

TScriptedPop::~TScriptedPop() {
    --Alive;
}

void TScriptedPop::Reset(TPopScript NewScript) {
    std::lock_guard lock(Lock);
    Script = std::move(NewScript);
    Log.clear();
    InitNewPopCalls = 0;
    PopCalls = 0;
    Created = 0;
}

std::vector<std::string> TScriptedPop::Calls() {
    std::lock_guard lock(Lock);
    return Log;
}

void TScriptedPop::Record(const std::string& Call) {
    std::lock_guard lock(Lock);
    Log.push_back("#" + std::to_string(FNumber) + " " + Call);
}

int32_t TScriptedPop::InitializePop(const QString& ConfigFile, QString& ErrMsg) {
    Record("InitializePop(" + ConfigFile.toStdString() + ")");
    ErrMsg = "Initalization successful";
    return 0;
}

int32_t TScriptedPop::InitNewPop(QString& ErrMsg) {
    Record("InitNewPop()");
    std::lock_guard lock(Lock);
    const size_t call = InitNewPopCalls++;
    ErrMsg = "OK";
    return call < Script.InitNewPopResults.size() ? Script.InitNewPopResults[call] : 0;
}

int32_t TScriptedPop::AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg) {
    Record("AddKeyValue(" + Key.toStdString() + "," + Value.toStdString() + ")");
    std::lock_guard lock(Lock);
    ErrMsg = "Key/Value set";
    return Key.toStdString() == Script.RefusedKey && !Script.RefusedKey.empty() ? 18003 : 0;
}

int32_t TScriptedPop::Pop(const QString& Reason, QString& ErrMsg) {
    Record("Pop(" + Reason.toStdString() + ")");
    std::chrono::milliseconds duration;
    bool raise;
    {
        std::lock_guard lock(Lock);
        raise = PopCalls++ < Script.PopRaises;
        duration = Script.PopDuration;
    }
    std::this_thread::sleep_for(duration);
    if (raise) {
        throw std::runtime_error("the script host is gone");
    }
    ErrMsg.clear();
    return 0;
}
