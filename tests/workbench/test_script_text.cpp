// Script files, the template, comment toggling and the session-variable listing, without a
// window.
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"
#include "workbench/QVCommentToggle.h"
#include "workbench/QVScriptFile.h"
#include "workbench/QVScriptTemplate.h"
#include "workbench/QVSessionListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds raw bytes from ints, each narrowed to char, so that a case can spell out 0x80 to 0xFF and
// embedded zeros (as in UTF-16) that a string literal would end on.
QByteArray Bytes(std::initializer_list<int> Values) {
    QByteArray bytes;
    for (int value : Values) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

// One decoding case: Name labels a failing case, Input holds the file's bytes, and Encoding and
// Lines are what DecodeScript must report.
struct TDecodeCase {
    const char* Name;
    QByteArray Input;
    TScriptEncoding Encoding;
    QStringList Lines;
};

// From the cases: a byte-order mark decides the encoding; without one, valid UTF-8 reads as Utf8
// and anything else as Windows1252. CR LF, bare LF and bare CR each end a line. A final break adds
// no empty line, but text after the last break is still a line, so "a\rb\n\nc" gives "a", "b", ""
// and "c". Empty input is Utf8 with no lines.
TEST(ScriptFileTest, DecodingFindsTheEncodingAndSplitsLines) {
    const std::vector<TDecodeCase> cases = {
        {"utf-8 mark",
         Bytes({0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA5, '\r', '\n', 'b', '\r', '\n'}),
         TScriptEncoding::Utf8Bom,
         {QStringLiteral("aå"), "b"}},
        {"utf-16le mark",
         Bytes({0xFF, 0xFE, 'x', 0, '\r', 0, '\n', 0, 0xAC, 0x20}),
         TScriptEncoding::Utf16LE,
         {"x", QStringLiteral("€")}},
        {"utf-16be mark",
         Bytes({0xFE, 0xFF, 0, 'x', 0, '\n', 0x20, 0xAC}),
         TScriptEncoding::Utf16BE,
         {"x", QStringLiteral("€")}},
        {"valid utf-8 without mark",
         Bytes({0xC3, 0xB6, '\n'}),
         TScriptEncoding::Utf8,
         {QStringLiteral("ö")}},
        // A lone 0xF6 is not UTF-8: the Windows code page gives ö, and 0x80 the euro sign.
        {"windows-1252",
         Bytes({0xF6, 0x80, 0x81, '\r', '\n', '\r', '\n'}),
         TScriptEncoding::Windows1252,
         {QStringLiteral("ö€\u0081"), ""}},
        {"bare cr and a last line without a break",
         QByteArray("a\rb\n\nc"),
         TScriptEncoding::Utf8,
         {"a", "b", "", "c"}},
        {"empty", QByteArray(), TScriptEncoding::Utf8, {}},
    };
    // Each failure names its case, since the same two checks run for every input.
    for (const auto& c : cases) {
        const TScriptText text = DecodeScript(c.Input);
        EXPECT_EQ(text.Encoding, c.Encoding) << c.Name;
        EXPECT_EQ(text.Lines, c.Lines) << c.Name;
    }
}

// A file with CR LF line ends written back unchanged gives the same bytes, in every encoding.
TEST(ScriptFileTest, EncodingRestoresTheBytesOfEveryEncoding) {
    // Every file ends its lines with CR LF, because encoding writes CR LF after each line, the
    // last included. The UTF-16LE file holds a surrogate pair, and the last file is not valid
    // UTF-8.
    const std::vector<QByteArray> files = {
        Bytes({0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA5, '\r', '\n', '\r', '\n'}),
        Bytes({0xFF, 0xFE, 'x', 0, 0xE5, 0, '\r', 0, '\n', 0, 0x3D, 0xD8, 0x00, 0xDE, '\r', 0, '\n',
               0}),
        Bytes({0xFE, 0xFF, 0, 'x', 0, '\r', 0, '\n'}),
        Bytes({'r', 'e', 'm', ' ', 0xC3, 0xA4, '\r', '\n'}),
        Bytes({0xE4, 0x80, 0x9D, 0xFF, '\r', '\n'}),
    };
    // Decoding and then encoding must give back the exact bytes, the mark included; a failure
    // prints the file in hex.
    for (const QByteArray& file : files) {
        const TScriptText text = DecodeScript(file);
        EXPECT_EQ(EncodeScript(text.Lines, text.Encoding), file) << file.toHex().toStdString();
    }
}

// Ω has no place in the Windows code page, so the whole text is written as UTF-8 without a mark,
// and reading it back reports Utf8: the file's encoding changes on this save.
TEST(ScriptFileTest, WindowsTextWithACharacterTheCodePageLacksIsSavedAsUtf8) {
    const QStringList lines = {QStringLiteral("ö"), QStringLiteral("Ω")};
    const QByteArray bytes = EncodeScript(lines, TScriptEncoding::Windows1252);
    EXPECT_EQ(bytes, QStringLiteral("ö\r\nΩ\r\n").toUtf8());
    const TScriptText back = DecodeScript(bytes);
    EXPECT_EQ(back.Lines, lines);
    EXPECT_EQ(back.Encoding, TScriptEncoding::Utf8);
}

// A file in a missing folder fails to read with its path in the message; writing to it, or to an
// empty path, throws as well.
TEST(ScriptFileTest, FilesThatCannotBeReadOrWrittenRaiseWithThePath) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing/x.vbs");
    try {
        ReadScriptFile(missing);
        ADD_FAILURE() << "no error reading a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing.toStdString()), std::string::npos);
    }
    EXPECT_THROW(WriteScriptFile(missing, {"x"}, TScriptEncoding::Utf8), std::runtime_error);
    EXPECT_THROW(WriteScriptFile(QString(), {"x"}, TScriptEncoding::Utf8), std::runtime_error);

    // A successful write replaces the file's content.
    const QString path = dir.filePath("x.vbs");
    // The second, shorter write must leave only "third", so the old content is replaced rather
    // than overwritten in place.
    WriteScriptFile(path, {"first", "second"}, TScriptEncoding::Utf8);
    WriteScriptFile(path, {"third"}, TScriptEncoding::Utf8);
    EXPECT_EQ(ReadScriptFile(path).Lines, QStringList{"third"});
}

// The text must match word for word, Swedish included; the workbench's template command relies on
// these seventeen lines.
TEST(ScriptTemplateTest, HoldsTheSeventeenLinesWordForWord) {
    const QStringList expected = {
        "'VBScript mall",
        "function ScreenPop()",
        QStringLiteral("  'tbd ... fyll på med VBScriptkod"),
        "",
        QStringLiteral("  'Params - objekt för kontaktdata"),
        QStringLiteral("  'SessionParams - objekt för globala variabler"),
        "end function",
        "",
        "",
        "//JScript mall",
        "function ScreenPop()",
        "{",
        QStringLiteral("  //tbd ... fyll på med JScriptkod"),
        "",
        QStringLiteral("  //Params - objekt för kontaktdata"),
        QStringLiteral("  //SessionParams - objekt för globala variabler"),
        "}",
    };
    EXPECT_EQ(ScriptTemplateLines(), expected);
}

// One toggle case: Language is compared with "VBS", Commented is what IsCommentedLine must return,
// and Toggled is the line after one toggle.
struct TToggleCase {
    const char* Language;
    const char* Line;
    bool Commented;
    const char* Toggled;
};

// In VBS a line is commented when, after its indentation, it starts with ' or with "rem" (any
// case) followed by a space or tab. The first such mark goes, along with the one space after
// "rem", and the indentation stays. An uncommented line gets the mark at column 0, in front of any
// indentation. JScript uses "//" in the same way.
TEST(CommentToggleTest, BothLanguages) {
    const std::vector<TToggleCase> cases = {
        {"VBS", "x = 1", false, "'x = 1"},
        {"VBS", "'x = 1", true, "x = 1"},
        {"VBS", "''x", true, "'x"},
        {"VBS", "rem note", true, "note"},
        {"VBS", "   rem note", true, "   note"},
        {"VBS", "\trem x 'rem y", true, "\tx 'rem y"},
        // The mark found is the one removed, whatever its case or indentation.
        {"VBS", "REM note", true, "note"},
        {"VBS", "  ' note rem here", true, "   note rem here"},
        {"VBS", "remark = 1", false, "'remark = 1"},
        {"VBS", "rem", false, "'rem"},
        {"VBS", "", false, "'"},
        {"VBS", "// x", false, "'// x"},
        {"JS", "    // note // more", true, "     note // more"},
        {"JS", "//x", true, "x"},
        {"JS", "a = b // c", false, "//a = b // c"},
        {"JS", "' x", false, "//' x"},
        {"JS", "/ x", false, "/// x"},
        // Anything but "VBS" is JScript.
        {"vbs", "x = 1", false, "//x = 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCommentedLine(c.Line, c.Language), c.Commented) << c.Language << ' ' << c.Line;
        const QString toggled = ToggleLineComment(c.Line, c.Language);
        EXPECT_EQ(toggled, QString(c.Toggled)) << c.Language << ' ' << c.Line;
        // A commented line's toggle is undone by the next one.
        if (!c.Commented) {
            // The round trip is checked only for uncommented lines: untoggling "rem note" gives
            // "note", and toggling that again adds ', not "rem ".
            EXPECT_EQ(ToggleLineComment(toggled, c.Language), QString(c.Line)) << c.Line;
        }
    }
}

// Points the global session store at FStore for each test and resets it to null afterwards, so the
// global never refers to a destroyed store.
class SessionListingTest : public ::testing::Test {
protected:
    void SetUp() override { SetSessionVariables(&FStore); }
    void TearDown() override { SetSessionVariables(nullptr); }
    TSessionVariables FStore;
};

// A null store and an empty one give the same single line.
TEST_F(SessionListingTest, EmptyOrMissingStore) {
    const std::vector<std::string> none = {"No session variables found."};
    EXPECT_EQ(SessionVariablesListing(nullptr), none);
    EXPECT_EQ(SessionVariablesListing(&FStore), none);
}

// Entries are numbered from 0 in the order they were set. The object and the two-element array
// cannot be turned into text, so they get the marker, and the entries after them are still listed.
TEST_F(SessionListingTest, ValuesThatAreNotTextGetTheMarkerAndTheListingGoesOn) {
    TVarArray array({TArrayBound{0, 1}});
    FStore.SetParamByName("x", Variant(int32_t(1)));
    FStore.SetParamByName("obj", Variant(TComPtr<IDispatch>(new TSessionParams)));
    FStore.SetParamByName("list", Variant(std::move(array)));
    FStore.SetParamByName("name", Variant("Åsa"));
    const std::vector<std::string> expected = {
        "Session variables:",
        "0 : x=1",
        "1 : obj=[can't be viewed as a string]",
        "2 : list=[can't be viewed as a string]",
        "3 : name=Åsa",
    };
    EXPECT_EQ(SessionVariablesListing(&FStore), expected);
}

} // namespace
