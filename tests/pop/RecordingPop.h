#pragma once

// A test-only pop class, registered for the class TQVScreenPop as the real one will be. It
// records the member and thread of every call, answers with [out] texts and result numbers,
// refuses calls before InitializePop with 18004, and fails on demand: AddKeyValue with the key
// "fail" and Pop with the reason "fail" raise an error.

#include "pop/QVScreenPopLib_TLB.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TRecordingPop : public TAutoObject<IQVScreenPop> {
public:
    struct TCall {
        std::string Member;
        std::thread::id Thread;
    };

    TRecordingPop();
    ~TRecordingPop() override;

    int32_t InitNewPop(QString& ErrMsg) override;
    int32_t InitializePop(const QString& ConfigFile, QString& ErrMsg) override;
    int32_t AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg) override;
    int32_t Pop(const QString& Reason, QString& ErrMsg) override;

    static std::atomic<int> Alive;
    static std::vector<TCall> Calls();
    static void ClearCalls();

private:
    void Record(const char* Member);

    bool FInitDone = false;
};
