#include "platform/desktop/SingleInstanceLock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvsp-lock-XXXXXX";
        FDir = mkdtemp(pattern);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        FOld = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
    }
    void TearDown() override {
        if (FOld) {
            setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(FDir);
    }
    std::string FDir;
    std::optional<std::string> FOld;
};

TEST_F(SingleInstanceLockTest, SecondHolderFindsItTakenUntilTheFirstEnds) {
    auto first = std::make_unique<TSingleInstanceLock>();
    EXPECT_FALSE(first->CreateAlreadyExists("QVScreenPopMutex"));
    EXPECT_TRUE(first->Held());
    EXPECT_TRUE(fs::exists(FDir + "/QVScreenPopMutex"));

    TSingleInstanceLock second;
    EXPECT_TRUE(second.CreateAlreadyExists("QVScreenPopMutex"));
    EXPECT_FALSE(second.Held());

    first.reset();
    TSingleInstanceLock third;
    EXPECT_FALSE(third.CreateAlreadyExists("QVScreenPopMutex"));
    EXPECT_TRUE(third.Held());
}

TEST_F(SingleInstanceLockTest, FallsBackToAPrivateFolderInTmpWithoutRuntimeDir) {
    const std::string folder = "/tmp/QVScreenPop-" + std::to_string(getuid());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TSingleInstanceLock::LockFilePath("QVScreenPopMutex"), folder + "/QVScreenPopMutex");
    setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(TSingleInstanceLock::LockFilePath("X"), folder + "/X");

    // Made 0700 whatever the umask, and used.
    fs::remove_all(folder);
    const mode_t old = umask(0);
    TSingleInstanceLock lock;
    EXPECT_FALSE(lock.CreateAlreadyExists("QVScreenPopTestLock"));
    umask(old);
    EXPECT_TRUE(lock.Held());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Another account that plants the fallback folder first cannot make a second instance run: the
// lock refuses to work there at all.
TEST_F(SingleInstanceLockTest, AFallbackFolderOfAnotherAccountIsRefused) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to hand the folder to another account";
    }
    const std::string folder = "/tmp/QVScreenPop-" + std::to_string(getuid());
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chown(folder.c_str(), 12345, 12345), 0);
    TSingleInstanceLock lock;
    EXPECT_THROW(lock.CreateAlreadyExists("QVScreenPopMutex"), std::runtime_error);
    EXPECT_FALSE(lock.Held());
    fs::remove_all(folder);
}

TEST_F(SingleInstanceLockTest, PlantedFilesAreNotUsedAndDoNotBlockTheStart) {
    // A symbolic link in the lock's place.
    fs::create_symlink(FDir + "/elsewhere", FDir + "/Linked");
    TSingleInstanceLock linked;
    EXPECT_FALSE(linked.CreateAlreadyExists("Linked"));
    EXPECT_FALSE(linked.Held());
    EXPECT_FALSE(fs::exists(FDir + "/elsewhere"));

    // A file of another user (the tests may run as root, who can hand it over).
    if (getuid() == 0) {
        const std::string path = FDir + "/Foreign";
        TSingleInstanceLock owner;
        ASSERT_FALSE(owner.CreateAlreadyExists("Foreign"));
        ASSERT_EQ(chown(path.c_str(), 12345, 12345), 0);
        TSingleInstanceLock foreign;
        EXPECT_FALSE(foreign.CreateAlreadyExists("Foreign"));
        EXPECT_FALSE(foreign.Held());
    }
}

} // namespace
