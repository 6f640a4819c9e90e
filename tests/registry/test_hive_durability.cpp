// Crash safety and concurrent writers across processes: the writers are forked children.

#include "platform/registry/HiveFile.h"
#include "platform/registry/Registry.h"
#include "registry/TempHives.h"

#include <chrono>
#include <dirent.h>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* OurKey = "Software\\Quorvel\\OvexAgent";
constexpr const char* KeyPath = "HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent";

// The values the hive holds besides the counter; a torn or half-written hive would lose some.
constexpr int Ballast = 200;

std::string BallastText(int I) {
    return "value " + std::to_string(I) + " " + std::string(40, char('a' + I % 26));
}

// Writes Name = First, First + 1, ... until killed (or Count writes are done), then exits.
[[noreturn]] void WriteForever(const std::string& Name, uint32_t First, uint32_t Count) {
    TRegistry registry;
    registry.SetAccess(KEY_WRITE);
    if (!registry.OpenKey(OurKey, true))
        ::_exit(3);
    try {
        for (uint32_t i = First; i < First + Count; ++i)
            registry.WriteInteger(Name, int32_t(i));
    } catch (...) {
        ::_exit(4);
    }
    ::_exit(0);
}

size_t TempFilesIn(const std::string& Dir) {
    size_t count = 0;
    DIR* folder = ::opendir(Dir.c_str());
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr)
        count += std::string(entry->d_name).find(".tmp-") != std::string::npos;
    if (folder)
        ::closedir(folder);
    return count;
}

TEST(HiveDurability, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewHive) {
    TTempHives hives;
    {
        TRegistry registry;
        registry.SetAccess(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(OurKey, true));
        for (int i = 0; i < Ballast; ++i)
            registry.WriteString("Ballast" + std::to_string(i), BallastText(i));
        registry.WriteInteger("Counter", 0);
    }
    // Kills fall anywhere in the first few writes of each writer, however fast the disk is.
    const auto start = std::chrono::steady_clock::now();
    {
        TRegistry registry;
        registry.SetAccess(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(OurKey, false));
        for (int i = 0; i < 10; ++i)
            registry.WriteInteger("Counter", 0);
    }
    const auto perWrite = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start) /
                          10;

    std::mt19937 random(12345);
    uint32_t seen = 0;
    int rounds_with_progress = 0;
    // Rounds go on until the writers have made hundreds of writes between them and the kills have
    // fallen between many different writes (the machine's load changes how much a round writes).
    int round = 0;
    for (; (seen < 300 || rounds_with_progress < 50) && round < 3000; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            WriteForever("Counter", seen + 1, 1000000);
        ::usleep(
            std::uniform_int_distribution<useconds_t>(0, useconds_t(6 * perWrite.count()))(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

        const TLoadedHive loaded = LoadHive(hives.UserHive());
        ASSERT_EQ(loaded.Error, "") << "round " << round;
        const TRegValue* counter = loaded.Hive.FindValue(KeyPath, "Counter");
        ASSERT_NE(counter, nullptr) << "round " << round;
        const uint32_t now = RegDataToDWord(counter->Data);
        ASSERT_GE(now, seen) << "a write was undone in round " << round;
        rounds_with_progress += now > seen;
        seen = now;
        for (int i = 0; i < Ballast; ++i) {
            const TRegValue* value = loaded.Hive.FindValue(KeyPath, "Ballast" + std::to_string(i));
            ASSERT_NE(value, nullptr) << "round " << round << ", ballast " << i;
            ASSERT_EQ(RegDataToUtf8(value->Data), BallastText(i)) << "round " << round;
        }
    }
    EXPECT_GE(seen, 300u) << "the writers got too few writes done to test anything";
    EXPECT_GE(rounds_with_progress, 50) << "kills should fall between many different writes";
    EXPECT_GT(round - rounds_with_progress, 0) << "some kills should fall before a first write";

    // Killed writers leave temporary files behind; the next write clears them.
    TRegistry registry;
    registry.SetAccess(KEY_WRITE);
    ASSERT_TRUE(registry.OpenKey(OurKey, false));
    registry.WriteInteger("Counter", 0);
    EXPECT_EQ(TempFilesIn(hives.Root() + "/home/QVScreenPop"), 0u);
}

TEST(HiveDurability, TwoProcessesWritingAtOnceLoseNoWrite) {
    TTempHives hives;
    constexpr uint32_t Writes = 150;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // Each writer sets its own values, so that a lost update would show as a missing one.
            TRegistry registry;
            registry.SetAccess(KEY_WRITE);
            if (!registry.OpenKey(OurKey, true))
                ::_exit(3);
            try {
                for (uint32_t i = 0; i < Writes; ++i)
                    registry.WriteInteger(std::string(1, char('A' + w)) + std::to_string(i),
                                          int32_t(i * 10 + w));
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(0);
        }
    }
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const TLoadedHive loaded = LoadHive(hives.UserHive());
    ASSERT_EQ(loaded.Error, "");
    EXPECT_EQ(loaded.Hive.ValueNames(KeyPath).size(), 2 * Writes);
    for (int w = 0; w < 2; ++w)
        for (uint32_t i = 0; i < Writes; ++i) {
            const TRegValue* value =
                loaded.Hive.FindValue(KeyPath, std::string(1, char('A' + w)) + std::to_string(i));
            ASSERT_NE(value, nullptr) << char('A' + w) << i;
            EXPECT_EQ(RegDataToDWord(value->Data), i * 10 + w);
        }
}

} // namespace

namespace {

mode_t ModeOf(const std::string& Path) {
    struct stat info {};
    return ::stat(Path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// Whatever the umask, a user's settings are the user's alone: folder 0700, hive 0600, and a hive
// that other accounts could write is closed to them at the next write. The machine's hive stays
// readable by every account.
TEST(HiveDurability, PermissionsDoNotFollowTheUmask) {
    TTempHives hives;
    const mode_t old = ::umask(0);
    auto set = [](THive& Hive) {
        Hive.SetValue("HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent", "ScreenPopPort",
                      TRegValue::FromDWord(1135));
    };
    UpdateHive(UserHivePath(), set);
    EXPECT_EQ(ModeOf(hives.Root() + "/home/QVScreenPop"), 0700u);
    EXPECT_EQ(ModeOf(UserHivePath()), 0600u);

    ASSERT_EQ(::chmod(UserHivePath().c_str(), 0666), 0);
    UpdateHive(UserHivePath(), set);
    EXPECT_EQ(ModeOf(UserHivePath()), 0600u);

    UpdateHive(MachineHivePath(), set);
    EXPECT_EQ(ModeOf(hives.Root() + "/etc/QVScreenPop"), 0755u);
    EXPECT_EQ(ModeOf(MachineHivePath()), 0644u);
    ::umask(old);
}
