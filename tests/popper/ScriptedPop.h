#pragma once

// A pop class for the popper's tests, registered as TQVScreenPop. Its answers follow a script
// set by the test, and it records every call with its arguments, so tests see exactly what the
// popper asked for.

#include "pop/QVScreenPopLib_TLB.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

struct TPopScript {
    // Results of the InitNewPop calls, in order; 0 once the list is used up.
    std::vector<int32_t> InitNewPopResults;
    // The first this many Pop calls raise an error.
    int PopRaises = 0;
    // AddKeyValue for this key answers 18003.
    std::string RefusedKey;
    // Each Pop call takes this long (on the GUI thread).
    std::chrono::milliseconds PopDuration{0};
};

class TScriptedPop : public TAutoObject<IQVScreenPop> {
public:
    TScriptedPop();
    ~TScriptedPop() override;

    int32_t InitNewPop(QString& ErrMsg) override;
    int32_t InitializePop(const QString& ConfigFile, QString& ErrMsg) override;
    int32_t AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg) override;
    int32_t Pop(const QString& Reason, QString& ErrMsg) override;

    // Resets the script and the record.
    static void Reset(TPopScript Script);
    // Calls as "Member(arg,arg)", with the number of the object that got each call.
    static std::vector<std::string> Calls();
    static std::atomic<int> Created;
    static std::atomic<int> Alive;

private:
    void Record(const std::string& Call);
    const int FNumber;
};
