#include "log/QVLogModel.h"

#include <cstdio>
#include <ctime>

TLogModel::TLogModel(std::function<void()> OnChanged)
    : FOnChanged(std::move(OnChanged)) {}

void TLogModel::SetTimeSeparator(const std::string& Separator) {
    TMutexLock lock(FLock);
    FTimeSeparator = Separator;
}

bool TLogModel::Enabled() const {
    TMutexLock lock(FLock);
    return FEnabled;
}

void TLogModel::SetEnabled(bool Value) {
    TMutexLock lock(FLock);
    FEnabled = Value;
}

std::string TLogModel::LogStr(const std::string& Str) {
    std::string first;
    {
        TMutexLock lock(FLock);
        if (!FEnabled) {
            return first;
        }
        first = Add(Str);
    }
    if (FOnChanged) {
        FOnChanged();
    }
    return first;
}

std::string TLogModel::LogAlways(const std::string& Str) {
    std::string first;
    {
        TMutexLock lock(FLock);
        first = Add(Str);
    }
    if (FOnChanged) {
        FOnChanged();
    }
    return first;
}

std::vector<std::string> TLogModel::Lines() const {
    TMutexLock lock(FLock);
    return {FLines.begin(), FLines.end()};
}

std::size_t TLogModel::LineCount() const {
    TMutexLock lock(FLock);
    return FLines.size();
}

std::string TLogModel::FormatTimestamp(std::chrono::system_clock::time_point Time,
                                       const std::string& Separator) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(Time);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                      Time - std::chrono::system_clock::from_time_t(seconds))
                      .count();
    if (millis < 0) {
        millis = 0;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    char hours[16], minutes[16], secs[16], ms[16];
    std::snprintf(hours, sizeof hours, "%02d", local.tm_hour);
    std::snprintf(minutes, sizeof minutes, "%02d", local.tm_min);
    std::snprintf(secs, sizeof secs, "%02d", local.tm_sec);
    std::snprintf(ms, sizeof ms, "%03d ", int(millis));
    std::string text = date;
    text += hours + Separator + minutes + Separator + secs + Separator + ms;
    return text;
}

std::string TLogModel::Add(const std::string& Str) {
    if (FLines.size() > MaxLines) {
        // The oldest lines go until TrimmedLines remain.
        FLines.resize(TrimmedLines);
    }
    const std::string entry =
        FormatTimestamp(std::chrono::system_clock::now(), FTimeSeparator) + Str;
    // Split at CR LF, LF or CR; the entry's first line becomes line 0.
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (std::string::size_type i = 0; i < entry.size(); ++i) {
        if (entry[i] == '\r' || entry[i] == '\n') {
            lines.push_back(entry.substr(start, i - start));
            if (entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    lines.push_back(entry.substr(start));
    if (lines.size() > MaxLines) {
        lines.resize(MaxLines);
    }
    for (std::string& line : lines) {
        if (line.size() > MaxLineLength) {
            // Cut at a character boundary of the UTF-8 text.
            std::size_t keep = MaxLineLength;
            while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) {
                --keep;
            }
            const std::size_t cut = line.size() - keep;
            line.resize(keep);
            line += "... (" + std::to_string(cut) + " more bytes)";
        }
    }
    FLines.insert(FLines.begin(), lines.begin(), lines.end());
    return lines.front();
}
