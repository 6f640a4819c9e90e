#include "util/VersionBlock.h"
#include "util/rsFileVersion.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() /
               ("qvsp-fileversion-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    // Writes `before` filler bytes, then the given bytes, then `after` filler bytes.
    std::string WriteFile(const std::string& name, const std::string& payload, size_t before,
                          size_t after) {
        const fs::path path = FDir / name;
        std::ofstream out(path, std::ios::binary);
        const std::string filler(before, 'x');
        out << filler << payload << std::string(after, 'y');
        return path.string();
    }

    static std::string Bytes(const TVersionBlock& block) {
        return std::string(reinterpret_cast<const char*>(&block), sizeof block);
    }

    static void ExpectCleared(const TrsFileVersion& v) {
        EXPECT_EQ(v.Version(), "");
        EXPECT_EQ(v.Major(), 0);
        EXPECT_EQ(v.Minor(), 0);
        EXPECT_EQ(v.Release(), 0);
        EXPECT_EQ(v.Build(), 0);
    }

    fs::path FDir;
};

TEST_F(FileVersionTest, ReadsTheBuiltExecutablesOwnVersion) {
    TrsFileVersion v;
    ASSERT_TRUE(v.GetFileVersion(QVSP_EXECUTABLE));
    EXPECT_EQ(v.Major(), QVSP_VERSION_MAJOR);
    EXPECT_EQ(v.Minor(), QVSP_VERSION_MINOR);
    EXPECT_EQ(v.Release(), QVSP_VERSION_PATCH);
    EXPECT_EQ(v.Build(), QVSP_VERSION_TWEAK);
    EXPECT_EQ(v.Version(), std::to_string(QVSP_VERSION_MAJOR) + "." +
                               std::to_string(QVSP_VERSION_MINOR) + "." +
                               std::to_string(QVSP_VERSION_PATCH));
}

TEST_F(FileVersionTest, ReadsABlockAnywhereInTheFile) {
    const std::string block = Bytes(MakeVersionBlock(2, 5, 0, 117));
    // A copy of the marker without the signature comes first and must be passed over; the real
    // block then straddles the reader's 1 MiB chunk boundary.
    const std::string decoy(kVersionBlockMarker, sizeof kVersionBlockMarker);
    const std::string path = WriteFile("app", decoy + "zzzz" + block, (1 << 20) - 40, 500);
    TrsFileVersion v;
    ASSERT_TRUE(v.GetFileVersion(path));
    EXPECT_EQ(v.Major(), 2);
    EXPECT_EQ(v.Minor(), 5);
    EXPECT_EQ(v.Release(), 0);
    EXPECT_EQ(v.Build(), 117);
    EXPECT_EQ(v.Version(), "2.5.0");

    const std::string max =
        WriteFile("max", Bytes(MakeVersionBlock(65535, 65535, 65535, 65535)), 3, 0);
    ASSERT_TRUE(v.GetFileVersion(max));
    EXPECT_EQ(v.Major(), 65535);
    EXPECT_EQ(v.Build(), 65535);
    EXPECT_EQ(v.Version(), "65535.65535.65535");
}

TEST_F(FileVersionTest, AFailedReadClearsWhatAnEarlierReadFound) {
    const std::string good = WriteFile("good", Bytes(MakeVersionBlock(2, 5, 0, 117)), 10, 10);
    const std::string text = WriteFile("text", "no version here", 100, 100);
    const std::string truncated =
        WriteFile("cut", Bytes(MakeVersionBlock(1, 2, 3, 4)).substr(0, 20), 5, 0);

    for (const std::string& bad : {text, truncated, (FDir / "missing").string(), FDir.string()}) {
        TrsFileVersion v;
        ASSERT_TRUE(v.GetFileVersion(good));
        EXPECT_FALSE(v.GetFileVersion(bad)) << bad;
        ExpectCleared(v);
    }
}

} // namespace
