#include "RecordingPop.h"

#include <stdexcept>

namespace {

std::mutex CallLock;
std::vector<TRecordingPop::TCall> CallLog; // guarded by CallLock

} // namespace

std::atomic<int> TRecordingPop::Alive{0};

TRecordingPop::TRecordingPop()
    : TAutoObject(TQVScreenPopClassInfo) {
    ++Alive;
}

TRecordingPop::~TRecordingPop() {
    --Alive;
}

void TRecordingPop::Record(const char* Member) {
    std::lock_guard lock(CallLock);
    CallLog.push_back({Member, std::this_thread::get_id()});
}

std::vector<TRecordingPop::TCall> TRecordingPop::Calls() {
    std::lock_guard lock(CallLock);
    return CallLog;
}

void TRecordingPop::ClearCalls() {
    std::lock_guard lock(CallLock);
    CallLog.clear();
}

int32_t TRecordingPop::InitializePop(const QString& ConfigFile, QString& ErrMsg) {
    Record("InitializePop");
    FInitDone = !ConfigFile.isEmpty();
    ErrMsg = FInitDone ? "Initalization successful" : "no file";
    return FInitDone ? 0 : 18001;
}

int32_t TRecordingPop::InitNewPop(QString& ErrMsg) {
    Record("InitNewPop");
    if (!FInitDone) {
        ErrMsg = "InitNewPop failed: Support system not initialized";
        return 18004;
    }
    ErrMsg = "OK";
    return 0;
}

int32_t TRecordingPop::AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg) {
    Record("AddKeyValue");
    if (Key == "fail") {
        throw std::runtime_error("AddKeyValue refused on demand");
    }
    ErrMsg = "Key/Value set: " + Key + "=" + Value;
    return 0;
}

int32_t TRecordingPop::Pop(const QString& Reason, QString& ErrMsg) {
    Record("Pop");
    if (Reason == "fail") {
        throw std::runtime_error("Pop refused on demand");
    }
    ErrMsg = "";
    return 0;
}
