// The qvreg tool, run as a separate process against temporary hives.

#include "platform/registry/HiveFile.h"
#include "registry/TempHives.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// The exit code and the captured standard output and standard error of one qvreg run.
struct TResult {
    int Code;
    std::string Out, Err;
};

// Each test gets fresh temporary hives, and qvreg inherits the XDG variables that TTempHives sets,
// so it works only inside that folder.
class QvregTest : public ::testing::Test {
protected:
    TTempHives hives;

    // Runs qvreg with Args (each passed in single quotes) and Input on its standard input.
    TResult Run(const std::vector<std::string>& Args, const std::string& Input = "") {
        // QVREG_PATH is supplied by the build; each argument is single-quoted for the shell, so
        // backslashes and spaces reach qvreg unchanged.
        std::string command = QVREG_PATH;
        for (const std::string& arg : Args)
            command += " '" + arg + "'";
        const std::string in = hives.Root() + "/in", out = hives.Root() + "/out",
                          err = hives.Root() + "/err";
        TTempHives::Write(in, Input);
        // Standard input always comes from a file, empty by default, so a confirmation prompt
        // reads end of input, which counts as a decline; a run that does not exit normally reports
        // -1.
        const int status = std::system((command + " <" + in + " >" + out + " 2>" + err).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TTempHives::Read(out),
                TTempHives::Read(err)};
    }
};

constexpr const char* Key = "HKCU\\Software\\Quorvel\\OvexAgent";

TEST_F(QvregTest, AddsQueriesAndDeletes) {
    // The value 1135 is stored as a dword and queried back as 0x46f.
    EXPECT_EQ(Run({"add", Key, "/v", "ScreenPopPort", "/t", "REG_DWORD", "/d", "1135"}).Code, 0);
    EXPECT_EQ(Run({"add", Key, "/v", "ScreenPopConfigFile", "/d", "/home/me/pop.vbs"}).Code, 0);
    // The command, root and path all match ignoring case, so this creates a Sub subkey under our
    // key and sets its default value with /ve.
    EXPECT_EQ(Run({"ADD", "hkcu\\software\\quorvel\\ovexagent\\Sub", "/ve", "/d", "x"}).Code, 0);

    // A query lists the key's values in the order they were added, then a blank line, then each
    // subkey's full path.
    const TResult all = Run({"query", Key});
    EXPECT_EQ(all.Code, 0);
    EXPECT_EQ(all.Out, "\nHKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent\n"
                       "    ScreenPopPort    REG_DWORD    0x46f\n"
                       "    ScreenPopConfigFile    REG_SZ    /home/me/pop.vbs\n"
                       "\n"
                       "HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent\\Sub\n");
    // A lowercase /v name still finds the value, and the output shows the value's stored case.
    EXPECT_EQ(Run({"query", Key, "/v", "screenpopport"}).Out,
              "\nHKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent\n"
              "    ScreenPopPort    REG_DWORD    0x46f\n\n");

    // Overwriting asks first; no answer declines, /f does not ask.
    const TResult declined = Run({"add", Key, "/v", "ScreenPopPort", "/t", "REG_DWORD", "/d", "1"});
    // Exit 1 here means the overwrite was declined at the prompt, unlike exit 2 for a bad command
    // line.
    EXPECT_EQ(declined.Code, 1);
    EXPECT_NE(declined.Err.find("cancelled"), std::string::npos) << declined.Err;
    // /d accepts hex written with 0x, and the query prints it back as 0x10.
    EXPECT_EQ(Run({"add", Key, "/v", "ScreenPopPort", "/t", "REG_DWORD", "/d", "0x10", "/f"}).Code,
              0);
    EXPECT_NE(Run({"query", Key, "/v", "ScreenPopPort"}).Out.find("0x10\n"), std::string::npos);

    // The delete reads its confirmation, "yes", from standard input.
    EXPECT_EQ(Run({"delete", Key, "/v", "ScreenPopPort"}, "yes\n").Code, 0);
    EXPECT_EQ(Run({"query", Key, "/v", "ScreenPopPort"}).Code, 1);
    // With /f the whole tree is deleted without asking, and our key goes with its parent.
    EXPECT_EQ(Run({"delete", "HKCU\\Software\\Quorvel", "/f"}).Code, 0);
    EXPECT_EQ(Run({"query", Key}).Code, 1);
}

// Every line here must fail before anything is written: a bad root, /t on a query, a type add
// refuses, a non-number, a dword above 4294967295, /v without a name, /v together with /ve,
// deleting a root, and import or export without their file.
TEST_F(QvregTest, RefusesWrongCommandLinesWithExitCode2) {
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"frobnicate"},
        {"query"},
        {"query", "HKCR\\Software"},
        {"query", Key, "/t", "REG_SZ"},
        {"add", Key, "/v", "A", "/t", "REG_BINARY", "/d", "00"},
        {"add", Key, "/v", "A", "/t", "REG_DWORD", "/d", "12ab"},
        {"add", Key, "/v", "A", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", Key, "/v"},
        {"add", Key, "/v", "A", "/ve"},
        {"delete", "HKCU", "/f"},
        {"import"},
        {"export", Key},
    };
    for (const auto& args : wrong) {
        const TResult result = Run(args);
        EXPECT_EQ(result.Code, 2) << (args.empty() ? "" : args[0]) << " " << result.Err;
        EXPECT_NE(result.Err.find("usage: qvreg"), std::string::npos);
    }
    // Every case is refused before writing, so the user hive is never created and reads back as
    // empty.
    EXPECT_TRUE(TTempHives::Read(hives.UserHive()).empty()) << "nothing was written";
}

TEST_F(QvregTest, ExportsAndImportsBothHives) {
    Run({"add", Key, "/v", "ScreenPopPort", "/t", "REG_DWORD", "/d", "1135"});
    // The quotes and the backslash in this data exercise escaping in the export.
    Run({"add", Key + std::string("\\Sub"), "/v", "Text", "/d", "a \"b\" \\c"});
    const std::string file = hives.Root() + "/export.reg";
    EXPECT_EQ(Run({"export", Key, file}).Code, 0);
    const std::string exported = TTempHives::Read(file);
    // Export writes LF line ends with no byte-order mark, puts a blank line after each section,
    // and escapes each quote and backslash with a backslash.
    EXPECT_EQ(exported, "Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent]\n"
                        "\"ScreenPopPort\"=dword:0000046f\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent\\Sub]\n"
                        "\"Text\"=\"a \\\"b\\\" \\\\c\"\n\n");
    // Without /y an existing target file is kept and the run exits 1; with /y, exporting a key
    // that does not exist still exits 1.
    EXPECT_EQ(Run({"export", Key, file}).Code, 1) << "an existing file is kept without /y";
    EXPECT_EQ(Run({"export", "HKCU\\Nothing", file, "/y"}).Code, 1);

    // An administrator provisions the machine copy and removes a user value in one file.
    TTempHives::Write(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Quorvel\\OvexAgent]\r\n"
                            "\"LatestUpdate\"=\"20240131 13:45:00\"\r\n"
                            "\"ScreenPopPort\"=dword:00000470\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent]\r\n"
                            "\"ScreenPopPort\"=-\r\n\r\n"
                            "[-HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent\\Sub]\r\n");
    // One import touches both hives: the HKEY_LOCAL_MACHINE section sets values in the machine
    // hive, "=-" removes a user value, and a "[-...]" header removes the Sub tree, which leaves
    // our user key empty.
    EXPECT_EQ(Run({"import", file}).Code, 0);
    EXPECT_EQ(Run({"query", "HKLM\\Software\\Quorvel\\OvexAgent", "/v", "LatestUpdate"}).Out,
              "\nHKEY_LOCAL_MACHINE\\Software\\Quorvel\\OvexAgent\n"
              "    LatestUpdate    REG_SZ    20240131 13:45:00\n\n");
    EXPECT_EQ(Run({"query", Key}).Out, "\nHKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent\n\n");

    // A file with a key under another root changes nothing, nor does one that does not parse.
    const std::string user = TTempHives::Read(hives.UserHive());
    const std::string machine = TTempHives::Read(hives.MachineHive());
    // A single section outside the two hives refuses the whole file, so its valid
    // HKEY_CURRENT_USER part is not applied either.
    TTempHives::Write(file, "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=dword:00000001\n"
                            "[HKEY_CLASSES_ROOT\\X]\n\"A\"=dword:00000001\n");
    EXPECT_EQ(Run({"import", file}).Code, 1);
    TTempHives::Write(file, "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=dword:zz\n");
    const TResult broken = Run({"import", file});
    EXPECT_EQ(broken.Code, 1);
    EXPECT_NE(broken.Err.find("line 4"), std::string::npos) << broken.Err;
    EXPECT_EQ(Run({"import", hives.Root() + "/missing.reg"}).Code, 1);
    // Byte-equal hives show that none of the three failed imports wrote anything.
    EXPECT_EQ(TTempHives::Read(hives.UserHive()), user);
    EXPECT_EQ(TTempHives::Read(hives.MachineHive()), machine);
}

} // namespace
