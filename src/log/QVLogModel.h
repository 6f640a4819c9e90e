#pragma once

#include "platform/Mutex.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The lines of the log, newest first (line 0 is the latest entry). Each entry is the local time
// in the pattern "yyyy-mm-dd hh:nn:ss:zzz " followed by its text; a text with line breaks takes
// several lines (at most MaxLines), the size limit counts lines, and each line is cut at
// MaxLineLength. Safe to use from any thread: one lock guards
// the lines and the switch, and the time of an entry is taken under it, so entries stand in the
// order of the calls.
class TLogModel {
public:
    // More than this many lines make the next entry trim the log ...
    static constexpr std::size_t MaxLines = 800;
    // ... down to this many.
    static constexpr std::size_t TrimmedLines = 400;
    // A longer line keeps this many bytes, followed by a note of how many more it had, so that
    // no entry can make the log hold more than MaxLines of this length.
    static constexpr std::size_t MaxLineLength = 2000;

    // OnChanged is called after each change, on the calling thread and without the lock held.
    explicit TLogModel(std::function<void()> OnChanged = {});

    // The separator between hours, minutes, seconds and milliseconds; ":" unless set.
    void SetTimeSeparator(const std::string& Separator);

    // The log switch: while off, LogStr records nothing. On at start.
    bool Enabled() const;
    void SetEnabled(bool Value);

    // Adds one entry unless the log is switched off. Returns the entry's first line as the log
    // holds it (timestamp included), empty when nothing was added.
    std::string LogStr(const std::string& Str);
    // Adds one entry also while the log is switched off; the switch keeps its state. Returns the
    // entry's first line.
    std::string LogAlways(const std::string& Str);

    // A copy of the lines, newest first.
    std::vector<std::string> Lines() const;
    std::size_t LineCount() const;

    // The timestamp of an entry made at Time, with Separator between the parts of the time.
    static std::string FormatTimestamp(std::chrono::system_clock::time_point Time,
                                       const std::string& Separator);

private:
    std::string Add(const std::string& Str) REQUIRES(FLock);

    const std::function<void()> FOnChanged;
    mutable TMutex FLock;
    std::deque<std::string> FLines GUARDED_BY(FLock);
    bool FEnabled GUARDED_BY(FLock) = true;
    std::string FTimeSeparator GUARDED_BY(FLock) = ":";
};
