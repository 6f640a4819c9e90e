#include "log/QVLogModel.h"

#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

bool HasTimestamp(const std::string& Line) {
    static const QRegularExpression timestamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} )");
    return timestamp.match(QString::fromStdString(Line)).hasMatch();
}

TEST(LogModel, NewestFirstWithTimestampAndLineBreaksAsLines) {
    TLogModel log;
    log.LogStr("first");
    log.LogStr("second\r\nwith CR LF\nand LF");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(HasTimestamp(lines[0])) << lines[0];
    EXPECT_EQ(lines[0].substr(24), "second");
    EXPECT_EQ(lines[1], "with CR LF");
    EXPECT_EQ(lines[2], "and LF");
    EXPECT_EQ(lines[3].substr(24), "first");
}

TEST(LogModel, TrimsOldestLinesTo400WhenMoreThan800) {
    TLogModel log;
    for (int i = 0; i < 800; ++i) {
        log.LogStr("entry " + std::to_string(i));
    }
    EXPECT_EQ(log.LineCount(), 800u);
    log.LogStr("entry 800");
    EXPECT_EQ(log.LineCount(), 801u);
    log.LogStr("entry 801");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 401u);
    EXPECT_EQ(lines[0].substr(24), "entry 801");
    // The 400 newest of the 801 lines stay below the new one.
    EXPECT_EQ(lines[1].substr(24), "entry 800");
    EXPECT_EQ(lines[400].substr(24), "entry 401");

    // The limit counts lines, not entries: a three-line entry at 401 lines makes 404.
    log.LogStr("a\nb\nc");
    EXPECT_EQ(log.LineCount(), 404u);
}

// However long or many-lined an entry is, the log keeps a bounded amount of it: lines are cut
// (at a character boundary, with a note of what was cut) and an entry has at most MaxLines.
TEST(LogModel, LongAndManyLinedEntriesAreBounded) {
    TLogModel log;
    // After the 24 bytes of the timestamp, the two bytes of "\xC3\xA9" straddle the cut.
    const std::string as(TLogModel::MaxLineLength - 25, 'a');
    log.LogStr(as + "\xC3\xA9" + std::string(1000000, 'b'));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), as + "... (1000002 more bytes)");

    std::string manyLines;
    for (int i = 0; i < 5000; ++i) {
        manyLines += "x\n";
    }
    log.LogStr(manyLines);
    EXPECT_LE(log.LineCount(), TLogModel::MaxLines + 1);
}

TEST(LogModel, SwitchedOffRecordsOnlyWhatMustBeRecorded) {
    int changes = 0;
    TLogModel log([&] { ++changes; });
    log.SetEnabled(false);
    log.LogStr("dropped");
    EXPECT_EQ(log.LineCount(), 0u);
    EXPECT_EQ(changes, 0);
    log.LogAlways("an exception");
    EXPECT_EQ(log.LineCount(), 1u);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(log.Enabled());
    log.SetEnabled(true);
    log.LogStr("kept");
    EXPECT_EQ(log.LineCount(), 2u);
}

TEST(LogModel, TimestampPatternAndSeparator) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 17;
    local.tm_hour = 9;
    local.tm_min = 3;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const auto time =
        std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(42);
    EXPECT_EQ(TLogModel::FormatTimestamp(time, ":"), "2024-05-17 09:03:07:042 ");
    EXPECT_EQ(TLogModel::FormatTimestamp(time, "."), "2024-05-17 09.03.07.042 ");

    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    const auto late = std::chrono::system_clock::from_time_t(std::mktime(&local)) +
                      std::chrono::milliseconds(999);
    EXPECT_EQ(TLogModel::FormatTimestamp(late, ":"), "2024-05-17 23:59:59:999 ");
}

// Eight threads log two-line entries at once: every entry arrives whole, once, in its thread's
// order, and the timestamps never go back.
TEST(LogModel, ConcurrentEntriesAreNeitherLostSplitNorReordered) {
    constexpr int kThreads = 8;
    constexpr int kEntries = 50; // 8 * 50 two-line entries: exactly 800 lines, no trim
    std::atomic<int> changes{0};
    TLogModel log([&] { ++changes; });
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) {
            }
            for (int i = 0; i < kEntries; ++i) {
                log.LogStr("T" + std::to_string(t) + " #" + std::to_string(i) + "\ncontinued " +
                           std::to_string(t) + "/" + std::to_string(i));
            }
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(changes.load(), kThreads * kEntries);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), size_t(2 * kThreads * kEntries));

    std::map<int, int> next; // per thread, the entry expected next reading oldest to newest
    std::string previousStamp;
    for (size_t i = lines.size(); i >= 2; i -= 2) {
        const std::string& head = lines[i - 2];
        const std::string& tail = lines[i - 1];
        // Reading from the bottom up; an entry's first line stands above its second.
        ASSERT_TRUE(HasTimestamp(head)) << head;
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(head.c_str() + 24, "T%d #%d", &t, &n), 2) << head;
        EXPECT_EQ(tail, "continued " + std::to_string(t) + "/" + std::to_string(n));
        EXPECT_EQ(n, next[t]) << "thread " << t;
        next[t] = n + 1;
        const std::string stamp = head.substr(0, 24);
        EXPECT_LE(previousStamp, stamp);
        previousStamp = stamp;
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(next[t], kEntries) << "thread " << t;
    }
}

} // namespace
