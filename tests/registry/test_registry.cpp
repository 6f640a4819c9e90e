/*
 * Tests the registry layer, which keeps each root in a text hive in the registry editor's export
 * format. ParseRegText and FormatRegText convert between bytes and sections of named entries,
 * THive edits those sections, and TRegistry opens a key path under a root with an access mask
 * before it reads or writes values through the hive file. The fixture redirects both hives into a
 * temporary folder and owns one TRegistry, whose open key and access the tests change step by
 * step. The checks cover round trips of foreign exports, what a write must leave alone, names that
 * match ignoring case but keep their case, access refusals, and hives that fail to parse.
 */
#include "platform/registry/HiveFile.h"
#include "platform/registry/RegFormat.h"
#include "platform/registry/Registry.h"
#include "registry/TempHives.h"

#include <QString>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* OurKey = "Software\\Quorvel\\OvexAgent";

// A file as Windows' registry editor exports it: UTF-16LE with a byte-order mark, CRLF line
// ends, our key among others, values of other types, a wrapped hex line and non-ASCII text.
std::string WindowsExport() {
    // The literal is UTF-8 in the source and is converted below to UTF-16LE, so the parser has to
    // detect the byte-order mark and decode the text.
    const char* text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quorvel]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent]\r\n"
        "\"ScreenPopPort\"=dword:0000046f\r\n"
        "\"ScreenPopConfigFile\"=\"C:\\\\Program Files\\\\Quorvel\\\\R\u00e8gles "
        "\\\"a\\\"\\\\pop.vbs\"\r\n"
        "\"LatestSyncToLocalMachine\"=\"20240131 13:45:00\"\r\n"
        "\"Expanded\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,4c,\\\r\n"
        "  00,45,00,25,00,00,00\r\n"
        "\"Binary\"=hex:01,02,ff\r\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "\"Empty\"=hex:\r\n"
        "@=\"d\u00e9faut\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other Vendor\\App]\r\n"
        "\"Name\"=\"\u00dcn\u00efc\u00f6d\u00e9 \u20ac\"\r\n"
        "\"Count\"=dword:ffffffff\r\n"
        "\r\n";
    const QString unicode = QString::fromUtf8(text);
    std::string bytes = "\xFF\xFE";
    // Each UTF-16 unit is written low byte first after the FF FE mark; every character here fits
    // in one unit.
    for (const QChar c : unicode) {
        bytes.push_back(char(c.unicode() & 0xFF));
        bytes.push_back(char(c.unicode() >> 8));
    }
    return bytes;
}

class RegistryTest : public ::testing::Test {
protected:
    TTempHives hives;
    TRegistry registry;

    // An ASSERT inside a void helper returns only from the helper, so a failed open is reported
    // but the test body goes on.
    void OpenOurKey(uint32_t Access, bool CanCreate = false) {
        registry.SetAccess(Access);
        ASSERT_TRUE(registry.OpenKey(OurKey, CanCreate));
    }
};

// The export has three sections: the parent key with no values, our key with nine entries, and
// another application's key.
TEST(RegFormat, ReadsAWindowsExportAndKeepsItThroughARoundTrip) {
    const TRegDocument document = ParseRegText(WindowsExport());
    ASSERT_EQ(document.Sections.size(), 3u);
    const TRegSection& ours = document.Sections[1];
    EXPECT_EQ(ours.Path, "HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent");
    // Entries keep file order: 0 port, 1 config path, 2 sync time, 3 expandable text, 4 binary, 5
    // multi-string, 6 qword, 7 empty binary, 8 default value.
    ASSERT_EQ(ours.Entries.size(), 9u);
    EXPECT_EQ(*ours.Entries[0].Value, TRegValue::FromDWord(1135));
    // The doubled backslashes and escaped quotes from the file are unescaped, and the non-ASCII
    // letter survives the UTF-16 decode.
    EXPECT_EQ(RegDataToUtf8(ours.Entries[1].Value->Data),
              "C:\\Program Files\\Quorvel\\R\u00e8gles \"a\"\\pop.vbs");
    EXPECT_EQ(ours.Entries[3].Value->Type, REG_EXPAND_SZ);
    // The hex(2) bytes are UTF-16LE with a closing NUL, and the wrapped second line is joined to
    // the first; the text reads back without the NUL.
    EXPECT_EQ(RegDataToUtf8(ours.Entries[3].Value->Data), "%USERPROFILE%");
    EXPECT_EQ(ours.Entries[4].Value->Data, (std::vector<uint8_t>{1, 2, 0xff}));
    EXPECT_EQ(ours.Entries[6].Value->Type, REG_QWORD);
    EXPECT_TRUE(ours.Entries[7].Value->Data.empty());
    EXPECT_EQ(ours.Entries[8].Name, "");

    // What is written reads back as the same document.
    const std::string written = FormatRegText(document);
    const TRegDocument again = ParseRegText(written);
    ASSERT_EQ(again.Sections.size(), document.Sections.size());
    for (size_t i = 0; i < document.Sections.size(); ++i) {
        EXPECT_EQ(again.Sections[i].Path, document.Sections[i].Path);
        ASSERT_EQ(again.Sections[i].Entries.size(), document.Sections[i].Entries.size());
        for (size_t j = 0; j < document.Sections[i].Entries.size(); ++j) {
            EXPECT_EQ(again.Sections[i].Entries[j].Name, document.Sections[i].Entries[j].Name);
            EXPECT_EQ(again.Sections[i].Entries[j].Value, document.Sections[i].Entries[j].Value);
        }
    }
    EXPECT_EQ(FormatRegText(again), written);
}

// Text containing line breaks, or lacking a NUL terminator, is written as hex(1): "one\r\ntwo"
// becomes o,n,e,CR,LF in UTF-16LE bytes, and {'a',0} becomes exactly 61,00.
TEST(RegFormat, WritesTextThatCannotBeQuotedAsHex) {
    TRegDocument document;
    TRegValue unterminated{REG_SZ, {'a', 0}};
    // Comment lines given for the section are written before its header, and an entry with no
    // value is written as =-.
    document.Sections.push_back({"HKEY_CURRENT_USER\\K",
                                 false,
                                 {"; kept"},
                                 {{"Lines", TRegValue::FromString("one\r\ntwo"), {}},
                                  {"NoNul", unterminated, {}},
                                  {"Quote\"Back\\slash", TRegValue::FromString("q\"b\\"), {}},
                                  {"Gone", std::nullopt, {}}}});
    const std::string text = FormatRegText(document);
    EXPECT_NE(text.find("\"Lines\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00"), std::string::npos);
    EXPECT_NE(text.find("\"NoNul\"=hex(1):61,00\n"), std::string::npos);
    EXPECT_NE(text.find("\"Quote\\\"Back\\\\slash\"=\"q\\\"b\\\\\"\n"), std::string::npos);
    EXPECT_NE(text.find("; kept\n[HKEY_CURRENT_USER\\K]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Gone\"=-\n"), std::string::npos);
    const TRegDocument again = ParseRegText(text);
    // All four entries, including the deletion's empty value, must read back equal.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(again.Sections[0].Entries[i].Value, document.Sections[0].Entries[i].Value);
}

// Each text must throw ERegFormatError rather than produce a partial document; the note beside
// each case says what is wrong with it.
TEST(RegFormat, RefusesTextsThatAreNotInTheExportForm) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "another header"},
        {header + "\"A\"=\"x\"\n", "a value before any key"},
        {header + "[HKEY_CURRENT_USER\\A\n", "an unclosed header"},
        {header + "[HKEY_CURRENT_USER\\A]\nrubbish\n", "a line of no known form"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=dword:123456789\n", "a dword of 9 digits"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=dword:12g4\n", "a dword with a non-hex digit"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=\"open\n", "an unclosed text"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=\"x\" trailing\n", "text after the closing quote"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex:01,,02\n", "an empty byte"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex:01,\\\n", "a continuation past the end"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex(zz):01\n", "a bad hex type"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"=\"\xC3\x28\"\n", "invalid UTF-8"},
        {header + "[HKEY_CURRENT_USER\\A]\n\"A\"\n", "a name without '='"},
        {std::string("\xFF\xFE\x41", 3), "UTF-16 with an odd byte count"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ParseRegText(c.text), ERegFormatError) << c.why;
    // Input that is empty or only whitespace, with no header, parses to no sections instead of
    // throwing.
    EXPECT_TRUE(ParseRegText(" \r\n\n").Sections.empty());
    EXPECT_TRUE(ParseRegText("").Sections.empty());
}

// The user hive starts as a UTF-16 export; reads must find values whatever the case of the name,
// and a write must change only the two values it touches.
TEST_F(RegistryTest, ReadsAWindowsExportAndAWriteKeepsEverythingElse) {
    TTempHives::Write(hives.UserHive(), WindowsExport());
    const THive before(ParseRegText(WindowsExport()));

    OpenOurKey(KEY_READ);
    EXPECT_EQ(registry.ReadInteger("ScreenPopPort"), 1135);
    EXPECT_EQ(registry.ReadString("screenpopconfigfile"),
              "C:\\Program Files\\Quorvel\\R\u00e8gles \"a\"\\pop.vbs");
    EXPECT_EQ(registry.ReadString("Expanded"), "%USERPROFILE%");
    // The empty name reads the default value, the one written as @.
    EXPECT_EQ(registry.ReadString(""), "d\u00e9faut");
    EXPECT_EQ(registry.ReadString("Empty"), "");
    // An absent value reads as empty text rather than throwing, unlike ReadInteger.
    EXPECT_EQ(registry.ReadString("Absent"), "");
    registry.CloseKey();

    OpenOurKey(KEY_WRITE);
    // The upper-case name updates the existing ScreenPopPort; 4000 is 0xfa0.
    registry.WriteInteger("SCREENPOPPORT", 4000);
    registry.WriteString("NewOne", "x");
    registry.CloseKey();

    const std::string after = TTempHives::Read(hives.UserHive());
    // rfind at position 0 checks that the file now starts with the plain header, which shows it
    // was rewritten as UTF-8 without a byte-order mark.
    EXPECT_EQ(after.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << "written as UTF-8";
    THive expected = before;
    expected.SetValue("HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent", "ScreenPopPort",
                      TRegValue::FromDWord(4000));
    expected.SetValue("HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent", "NewOne",
                      TRegValue::FromString("x"));
    // Equality of the whole file with the expected formatting proves that no other entry, section
    // or ordering changed.
    EXPECT_EQ(after, FormatRegText(expected.Document()));
    EXPECT_NE(after.find("\"ScreenPopPort\"=dword:00000fa0"), std::string::npos)
        << "the value keeps the case it was created with";
}

// Shows which combinations of type and size each typed read accepts.
TEST_F(RegistryTest, TypedReadsFailAsTheBaseDoes) {
    OpenOurKey(KEY_ALL_ACCESS, true);
    registry.WriteString("Text", "1135");
    registry.WriteValue("Bin", {REG_BINARY, {1, 2}});
    // Two bytes tagged REG_DWORD are too short for an integer read, so ReadInteger throws.
    registry.WriteValue("Short", {REG_DWORD, {1, 2}});
    registry.WriteValue("ZeroBin", {REG_BINARY, {}});
    registry.WriteValue("Nul", {REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}});
    // -5 round-trips through a dword as a signed int32.
    registry.WriteInteger("Negative", -5);

    EXPECT_EQ(registry.ReadInteger("Negative"), -5);
    for (const char* name : {"Text", "Bin", "Short", "Absent"})
        EXPECT_THROW(registry.ReadInteger(name), ERegistryException) << name;
    EXPECT_THROW(registry.ReadString("Bin"), ERegistryException);
    // A dword is not text, so ReadString throws.
    EXPECT_THROW(registry.ReadString("Negative"), ERegistryException);
    EXPECT_EQ(registry.ReadString("ZeroBin"), "")
        << "zero length reads as empty, whatever the type";
    // The REG_SZ data holds the UTF-16 units a, NUL and b, and the read stops at the NUL.
    EXPECT_EQ(registry.ReadString("Nul"), "a") << "text ends at the first NUL";
    try {
        registry.ReadInteger("Text");
    } catch (const ERegistryException& e) {
        // The exception message quotes the name of the value that failed.
        EXPECT_NE(std::string(e.what()).find("'Text'"), std::string::npos) << e.what();
    }
}

// Each path component matches ignoring case, so the second key is created under the parent's first
// spelling, while new components and value names keep the case they are given.
TEST_F(RegistryTest, KeysAreCaseInsensitiveAndKeepTheirCase) {
    OpenOurKey(KEY_WRITE, true);
    registry.WriteInteger("ScreenPopPort", 1);
    registry.SetAccess(KEY_WRITE);
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\quorvel\\Second", true));
    registry.WriteInteger("screenpopport", 2);
    registry.SetAccess(KEY_READ);
    // Leading and trailing backslashes are dropped, and CurrentPath keeps the spelling passed in,
    // not the stored one.
    ASSERT_TRUE(registry.OpenKey("\\software\\QUORVEL\\ovexagent\\", false));
    EXPECT_EQ(registry.ReadInteger("SCREENPOPPORT"), 1);
    EXPECT_EQ(registry.CurrentPath(), "HKEY_CURRENT_USER\\software\\QUORVEL\\ovexagent");

    const std::string text = TTempHives::Read(hives.UserHive());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Quorvel\\Second]\n\"screenpopport\""),
              std::string::npos)
        << text;
    // A key that has only subkeys still opens, and GetKeyNames returns their stored spellings.
    ASSERT_TRUE(registry.OpenKey("Software\\Quorvel", false)) << "a key above others exists";
    EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"OvexAgent", "Second"}));
}

TEST_F(RegistryTest, OpenKeyRefusesWhatItCannotOpen) {
    registry.SetAccess(KEY_READ);
    EXPECT_FALSE(registry.OpenKey(OurKey, false)) << "missing, without CanCreate";
    // A doubled backslash makes an empty component, which is refused even with CanCreate.
    EXPECT_FALSE(registry.OpenKey("Software\\\\Quorvel", true)) << "an empty component";
    registry.SetRootKey(0x80000000);
    EXPECT_FALSE(registry.OpenKey(OurKey, true)) << "HKEY_CLASSES_ROOT has no hive";
    // None of the refused opens created the user hive.
    EXPECT_TRUE(hives.Read(hives.UserHive()).empty()) << "nothing was created";

    registry.SetRootKey(HKEY_CURRENT_USER);
    OpenOurKey(KEY_READ, true);
    EXPECT_TRUE(registry.HasOpenKey());
    // Access is checked on each operation against the mask set before the open.
    EXPECT_THROW(registry.WriteString("A", "x"), ERegistryException) << "opened without write";
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.HasOpenKey()) << "changing the root closes the key";
    EXPECT_THROW(registry.ReadString("A"), ERegistryException);
    OpenOurKey(KEY_WRITE, true);
    EXPECT_THROW(registry.ReadString("A"), ERegistryException) << "opened without read";
    // Opening with CanCreate under HKEY_LOCAL_MACHINE writes the key into the machine hive, even
    // though no value was written.
    EXPECT_NE(TTempHives::Read(hives.MachineHive()).find("[HKEY_LOCAL_MACHINE\\Software"),
              std::string::npos);
}

// A hive that fails to parse reads as if it had no keys, and writes to it throw instead of
// replacing it.
TEST_F(RegistryTest, AHiveThatDoesNotParseReadsEmptyAndIsNeverReplaced) {
    const std::string broken = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent]\n"
                               "\"ScreenPopPort\"=dword:0000046f\n"
                               "an administrator's typo\n";
    TTempHives::Write(hives.UserHive(), broken);
    EXPECT_FALSE(LoadHive(hives.UserHive()).Error.empty());

    registry.SetAccess(KEY_READ);
    EXPECT_FALSE(registry.OpenKey(OurKey, false)) << "reads as empty";
    // With CanCreate the open succeeds; the failure shows up only at the write.
    OpenOurKey(KEY_WRITE, true);
    try {
        registry.WriteInteger("ScreenPopPort", 1);
        ADD_FAILURE() << "the write went through";
    } catch (const ERegistryException& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Failed to set data for 'ScreenPopPort' (", 0), 0u) << message;
        EXPECT_NE(message.find("line 5"), std::string::npos) << message;
    }
    EXPECT_THROW(registry.DeleteValue("ScreenPopPort"), ERegistryException);
    // Byte equality shows that the broken file was never replaced.
    EXPECT_EQ(TTempHives::Read(hives.UserHive()), broken);
}

// Comments before and inside a section survive the write; the "[-...]" section for another key is
// dropped from the rewritten file while the comment after it stays. 1136 is 0x470.
TEST_F(RegistryTest, CommentsAndOtherKeysSurviveAWrite) {
    TTempHives::Write(hives.MachineHive(), "Windows Registry Editor Version 5.00\n\n"
                                           "; provisioned by IT\n"
                                           "[HKEY_LOCAL_MACHINE\\Software\\Quorvel\\OvexAgent]\n"
                                           "; the port agreed with the web client\n"
                                           "\"ScreenPopPort\"=dword:0000046f\n\n"
                                           "[-HKEY_LOCAL_MACHINE\\Software\\Old]\n"
                                           "; end\n");
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    OpenOurKey(KEY_WRITE);
    registry.WriteInteger("ScreenPopPort", 1136);
    EXPECT_EQ(TTempHives::Read(hives.MachineHive()),
              "Windows Registry Editor Version 5.00\n\n"
              "; provisioned by IT\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quorvel\\OvexAgent]\n"
              "; the port agreed with the web client\n"
              "\"ScreenPopPort\"=dword:00000470\n\n"
              "; end\n");
}

// Deletes match names ignoring case and report whether anything was removed.
TEST_F(RegistryTest, DeletesValuesAndKeyTrees) {
    OpenOurKey(KEY_ALL_ACCESS, true);
    registry.WriteInteger("A", 1);
    registry.WriteInteger("B", 2);
    EXPECT_TRUE(registry.DeleteValue("a"));
    EXPECT_FALSE(registry.DeleteValue("a"));
    EXPECT_EQ(registry.GetValueNames(), std::vector<std::string>{"B"});
    ASSERT_TRUE(registry.OpenKey("Software\\Keep", true));
    // Deleting a missing key returns false; deleting the parent removes our key along with it but
    // leaves the sibling tree.
    EXPECT_FALSE(registry.DeleteKey("Software\\Nothing"));
    EXPECT_TRUE(registry.DeleteKey("SOFTWARE\\QUORVEL"));
    EXPECT_FALSE(registry.KeyExists(OurKey));
    EXPECT_TRUE(registry.KeyExists("Software\\Keep"));
    // An empty path would mean the root itself, which DeleteKey refuses.
    EXPECT_FALSE(registry.DeleteKey("")) << "the root stays";
}

// Runs Body in a child process and returns its exit code.
template <class F>
int InChild(F Body) {
    // The child's return value becomes its _exit code; a child killed by a signal is reported as
    // 100, which no body here returns.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(Body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The temporary root and the machine hive become world-readable but writable only by their owner.
// The check runs in a child process so that dropping privileges does not affect the test process.
TEST_F(RegistryTest, AMachineHiveTheUserCannotWriteIsReadOnly) {
    TTempHives::Write(hives.MachineHive(), "Windows Registry Editor Version 5.00\n\n"
                                           "[HKEY_LOCAL_MACHINE\\Software\\Quorvel\\OvexAgent]\n"
                                           "\"ScreenPopPort\"=dword:0000046f\n");
    ::chmod(hives.Root().c_str(), 0755);
    ::chmod(hives.MachineHive().c_str(), 0644);
    // The check runs as an ordinary user; root may write anything.
    const int result = InChild([&] {
        // When running as root, the child switches group before user, because after setuid it may
        // no longer be able to change its group; a failed switch returns 10.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 10;
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        machine.SetAccess(KEY_READ);
        // Reading must still work: the child returns 11 if the key will not open or the port is
        // not 1135.
        if (!machine.OpenKey(OurKey, false) || machine.ReadInteger("ScreenPopPort") != 1135)
            return 11;
        machine.SetAccess(KEY_WRITE);
        // With write access, opening the existing key, creating it, or creating a new key must all
        // fail because the hive file cannot be written; any success returns 12.
        if (machine.OpenKey(OurKey, false) || machine.OpenKey(OurKey, true) ||
            machine.OpenKey("Software\\New", true))
            return 12;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
