#pragma once

#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"
#include "util/QVNameValueList.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One pop as the pop road saw it: when it arrived, its contact data, how long each stage took to
// be reached, and how its rule ended.
struct TPopRecord {
    uint64_t Id = 0;
    // The local time the pop string that completed the record was received.
    std::chrono::system_clock::time_point Received;
    std::string ContactId;
    std::string PopEvent;
    // The record's screenPopHash, which tells the pop's rule run apart from others.
    std::string PopKey;
    // The pairs the rule gets, in order: each item's name with the value of the first item of
    // that name.
    std::vector<std::pair<std::string, std::string>> Pairs;
    // Microseconds after receipt at which the pop was checked (its record complete and its key
    // right), queued for the popper, and its rule started and ended; no value until reached.
    std::optional<int64_t> CheckedUs;
    std::optional<int64_t> QueuedUs;
    std::optional<int64_t> RuleStartedUs;
    std::optional<int64_t> RuleEndedUs;
    // 0 or the error number the rule's run ended with, and the pop object's result text; no
    // value while the rule has not ended.
    std::optional<int32_t> Result;
    std::string ResultText;
};

// The latest pops, at most Capacity of them (the oldest go first). Stages are reported from the
// threads that reach them: checked and queued from the pop-string processing's thread, rule
// started and ended from the GUI thread. Kept in memory only.
//
// Any thread. FLock guards the records, the capacity, the next id and the change callback, which
// is called after each change without the lock, on the changing thread.
class TPopHistory {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::size_t DefaultCapacity = 200;

    // OnChanged (may be empty) is called after each change.
    void SetOnChanged(std::function<void()> OnChanged);

    std::size_t Capacity() const;
    // Values below 1 give the default; the oldest records go when there are more than Value.
    void SetCapacity(int Value);

    // A checked pop with its contact data, received at Received (steady and local clock);
    // returns its id for the stages that follow.
    uint64_t AddChecked(const TContactData& ContactData, TClock::time_point Received,
                        std::chrono::system_clock::time_point ReceivedTime,
                        TClock::time_point Checked);
    void MarkQueued(uint64_t Id, TClock::time_point At);
    // The rule of the oldest pop with PopKey whose rule has not started (ended) yet.
    void MarkRuleStarted(const std::string& PopKey, TClock::time_point At);
    void MarkRuleEnded(const std::string& PopKey, TClock::time_point At, int32_t Result,
                       const std::string& ResultText);

    // A copy of the records, oldest first.
    std::vector<TPopRecord> Records() const;
    void Clear();

private:
    struct TEntry {
        TPopRecord Record;
        TClock::time_point Received;
    };
    // Microseconds from the entry's receipt to At.
    static int64_t Since(const TEntry& Entry, TClock::time_point At);
    void Changed() const;
    void Trim() REQUIRES(FLock);

    mutable TMutex FLock;
    std::function<void()> FOnChanged GUARDED_BY(FLock);
    std::deque<TEntry> FEntries GUARDED_BY(FLock);
    std::size_t FCapacity GUARDED_BY(FLock) = DefaultCapacity;
    uint64_t FNextId GUARDED_BY(FLock) = 1;
};
