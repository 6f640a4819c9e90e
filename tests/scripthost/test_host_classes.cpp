// The host classes as automation objects, called by member name as either script language
// calls them; and through a script, as rule scripts create them.

#include "ScriptHostFixture.h"
#include "platform/automation/LateBinding.h"
#include "platform/scripthost/HostClasses.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Passes the arguments through to OleCall unchanged; with no list, the member is called with no
// arguments at all, which several checks rely on, such as a WriteLine that writes only a line end
// and a Run that must fail for lack of its command.
Variant Call(IDispatch* Object, const char* Member, std::vector<Variant> Args = {}) {
    return OleCall(Object, Member, Args);
}

// The run-time error number an automation error stands for.
int32_t ErrorNumber(const std::function<void()>& Work) {
    try {
        Work();
    } catch (const EOleException& e) {
        const auto code = static_cast<uint32_t>(e.ErrorCode());
        return (code & 0xFFFF0000u) == 0x800A0000u ? static_cast<int32_t>(code & 0xFFFF) : -1;
    } catch (const EOleError& e) {
        return -2;
    }
    return 0;
}

TEST(HostClassesTest, TheCatalogueFindsProgIDsWithLetterCaseIgnored) {
    // The catalogue matches ProgIDs whatever their letter case, so lower-case and upper-case
    // spellings both create objects, while an unknown or empty ProgID yields nothing.
    EXPECT_TRUE(CreateHostObject("scripting.dictionary"));
    EXPECT_TRUE(CreateHostObject("WSCRIPT.SHELL"));
    EXPECT_TRUE(CreateHostObject("Scripting.FileSystemObject"));
    EXPECT_FALSE(CreateHostObject("Scripting.Nothing"));
    EXPECT_FALSE(CreateHostObject(""));
}

TEST(HostClassesTest, DictionaryKeepsKeysInOrderAndRaisesTheUsualErrors) {
    TComPtr<IDispatch> d = CreateDictionary();
    Call(d.get(), "Add", {Variant("b"), Variant(int32_t(2))});
    Call(d.get(), "Add", {Variant(int32_t(1)), Variant("one")});
    EXPECT_EQ(OleGet(d.get(), "Count"), Variant(int32_t(2)));
    // Keys compare numbers by value, so the double 1.0 finds the entry added under the integer 1.
    EXPECT_EQ(Call(d.get(), "Item", {Variant(1.0)}), Variant("one")) << "1 and 1.0 are one key";
    EXPECT_EQ(Call(d.get(), "Exists", {Variant("1")}), Variant(false)) << "a text is another key";
    EXPECT_EQ(Call(d.get(), "Exists", {Variant("B")}), Variant(false)) << "binary comparison";
    // Adding "b" a second time is refused with 457, whatever the new item is.
    EXPECT_EQ(ErrorNumber([&] { Call(d.get(), "Add", {Variant("b"), Variant()}); }), 457);
    EXPECT_EQ(ErrorNumber([&] { Call(d.get(), "Remove", {Variant("zz")}); }), 32811);
    // CompareMode 1 is refused here because the dictionary still holds entries; it is accepted
    // further down, once RemoveAll has emptied it.
    EXPECT_EQ(ErrorNumber([&] { OlePut(d.get(), "CompareMode", Variant(int32_t(1))); }), 5)
        << "the mode changes only while the dictionary is empty";

    // Reading a missing key adds it, empty.
    EXPECT_TRUE(Call(d.get(), "Item", {Variant("c")}).IsEmpty());
    // Keys come back in the order of insertion, and "c" is among them although the script only
    // read it.
    const Variant keys = Call(d.get(), "Keys");
    ASSERT_TRUE(keys.IsArray());
    EXPECT_EQ(keys.VArray().Elements(),
              (std::vector<Variant>{Variant("b"), Variant(int32_t(1)), Variant("c")}));
    Call(d.get(), "Remove", {Variant("b")});
    // With "b" gone, the items left are those of 1 and of the key "c" that reading added, empty.
    EXPECT_EQ(Call(d.get(), "Items").VArray().Elements(),
              (std::vector<Variant>{Variant("one"), Variant()}));

    // For Each reads the keys.
    Variant snapshot;
    TExcepInfo info;
    // Invokes the enumerator member directly, allowing method or property-get, and expects the
    // enumeration's snapshot to equal the Keys array.
    ASSERT_EQ(d->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &snapshot,
                        &info, nullptr),
              S_OK);
    EXPECT_EQ(snapshot, Call(d.get(), "Keys"));

    Call(d.get(), "RemoveAll");
    // Legal now that RemoveAll has emptied the dictionary; from here on, "Key" and "KEY" are one
    // key.
    OlePut(d.get(), "CompareMode", Variant(int32_t(1)));
    Call(d.get(), "Add", {Variant("Key"), Variant(int32_t(1))});
    EXPECT_EQ(Call(d.get(), "Exists", {Variant("KEY")}), Variant(true)) << "text comparison";
    EXPECT_EQ(ErrorNumber([&] { Call(d.get(), "Add", {Variant("kEy"), Variant()}); }), 457);
}

// The index refers to the texts of the keys the dictionary keeps: keys made from temporary
// texts, many more than the first allocation holds, renamed and removed, are still found by equal
// texts made afresh, in both comparison modes.
TEST(HostClassesTest, DictionaryFindsKeysMadeFromTemporaryTexts) {
    // Runs once in binary mode and once in text mode, each time with a fresh dictionary.
    for (const int32_t mode : {0, 1}) {
        TComPtr<IDispatch> d = CreateDictionary();
        OlePut(d.get(), "CompareMode", Variant(mode));
        // Each key is a temporary QString built in the loop, so a lookup later can only succeed if
        // the dictionary keeps its own copy of every key's text.
        for (int32_t i = 0; i < 300; ++i) {
            Call(d.get(), "Add", {Variant(QStringLiteral("Key") + QString::number(i)), Variant(i)});
        }
        Call(d.get(), "Remove", {Variant(QStringLiteral("Key0"))});
        DISPID keyId = DISPID_UNKNOWN;
        // Renames Key1 to Moved through the Key property put, the one path that changes a key in
        // place, so renaming must keep the index in step.
        ASSERT_EQ(d->GetIDsOfNames(QStringLiteral("Key"), keyId), S_OK);
        Variant rename[] = {Variant(QStringLiteral("Key1")), Variant(QStringLiteral("Moved"))};
        TExcepInfo info;
        ASSERT_EQ(d->Invoke(keyId, DISPATCH_PROPERTYPUT, rename, nullptr, &info, nullptr), S_OK);
        // Text mode looks keys up in upper case, so the case-insensitive index is exercised;
        // binary mode uses the exact texts.
        const QString prefix = mode == 0 ? QStringLiteral("Key") : QStringLiteral("KEY");
        // Starts at 2 because Key0 was removed and Key1 renamed.
        for (int32_t i = 2; i < 300; ++i) {
            EXPECT_EQ(Call(d.get(), "Item", {Variant(prefix + QString::number(i))}), Variant(i))
                << "mode " << mode << " key " << i;
        }
        EXPECT_EQ(Call(d.get(), "Item", {Variant(QStringLiteral("Moved"))}), Variant(int32_t(1)));
        EXPECT_EQ(Call(d.get(), "Exists", {Variant(QStringLiteral("Key1"))}), Variant(false));
        // Of the 300 added keys, one was removed and one renamed, leaving 299.
        EXPECT_EQ(OleGet(d.get(), "Count"), Variant(int32_t(299)));
    }
}

// Records what Run hands to the launcher instead of opening or starting anything.
class TRecordingLauncher : public IShellLauncher {
public:
    bool OpenUrl(const QUrl& Url) override {
        // Stores the fully encoded form, so expansion and encoding of the URL can be checked as
        // one text.
        Urls.push_back(Url.toString(QUrl::FullyEncoded));
        return true;
    }
    std::optional<int32_t> StartProgram(const QString& Program, const QStringList& Arguments,
                                        bool Wait) override {
        // Program and arguments are joined with spaces, with "(wait)" marking a waiting call.
        Programs.push_back(Program + " " + Arguments.join(' ') + (Wait ? " (wait)" : ""));
        // Returning 3 only for a waiting call lets the caller see both that Wait reached the
        // launcher and that its exit code is passed back through Run.
        return Wait ? 3 : 0;
    }
    std::vector<QString> Urls;
    std::vector<QString> Programs;
};

TEST(HostClassesTest, ShellOpensUrlsStartsProgramsAndExpandsEnvironmentStrings) {
    // A value outside ASCII checks that expansion and later URL encoding keep it intact.
    qputenv("QVSP_TEST_AGENT", "Åsa");
    TComPtr<IDispatch> shell = CreateShell();
    // Names match whatever their case; an unset name and a lone trailing percent sign are left as
    // they stand.
    EXPECT_EQ(Call(shell.get(), "ExpandEnvironmentStrings",
                   {Variant("%QVSP_TEST_AGENT%/%qvsp_test_agent%/%QVSP_UNSET_NAME%/100%")}),
              Variant("Åsa/Åsa/%QVSP_UNSET_NAME%/100%"));

    auto launcher = std::make_shared<TRecordingLauncher>();
    SetShellLauncher(launcher);
    // A URL goes to OpenUrl; its %QVSP_TEST_AGENT% is expanded before the launcher encodes it, as
    // the recorded URL shows.
    EXPECT_EQ(
        Call(shell.get(), "Run", {Variant("https://crm.example/contact?id=%QVSP_TEST_AGENT%")}),
        Variant(int32_t(0)));
    // The third argument true makes Run wait, so the launcher's 3 is its result; the double quotes
    // do not reach the launcher.
    EXPECT_EQ(Call(shell.get(), "Run",
                   {Variant("notify-send \"a b\" c"), Variant(int32_t(1)), Variant(true)}),
              Variant(int32_t(3)));
    EXPECT_EQ(launcher->Urls, std::vector<QString>{"https://crm.example/contact?id=%C3%85sa"});
    EXPECT_EQ(launcher->Programs, std::vector<QString>{"notify-send a b c (wait)"});

    // The desktop's launcher starts real programs and reports their exit code; words are
    // grouped by double quotes, as on the command lines rule scripts were written for.
    SetShellLauncher(nullptr);
    // With the desktop launcher restored, the waited program's exit status 4 becomes Run's result.
    EXPECT_EQ(
        Call(shell.get(), "Run", {Variant("sh -c \"exit 4\""), Variant(int32_t(0)), Variant(true)}),
        Variant(int32_t(4)));
    // A program that cannot be started raises an automation exception instead of returning an exit
    // code.
    EXPECT_THROW(Call(shell.get(), "Run", {Variant("/no/such/program"), Variant(), Variant(true)}),
                 EOleException);
    // With no command, the call fails with EOleError, not with an exception raised by the member.
    EXPECT_THROW(Call(shell.get(), "Run"), EOleError) << "the command is required";
}

TEST(HostClassesTest, FileSystemObjectWritesAppendsAndReadsTextFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.txt");
    TComPtr<IDispatch> fso = CreateFileSystemObject();
    EXPECT_EQ(Call(fso.get(), "FileExists", {Variant(path)}), Variant(false));
    EXPECT_EQ(Call(fso.get(), "FolderExists", {Variant(dir.path())}), Variant(true));
    // Opening a file that does not exist fails with 53 and leaves no file behind.
    EXPECT_EQ(ErrorNumber([&] { Call(fso.get(), "OpenTextFile", {Variant(path)}); }), 53);
    EXPECT_EQ(ErrorNumber([&] {
                  // Creating a file inside folders that do not exist fails with 76.
                  Call(fso.get(), "CreateTextFile", {Variant(dir.filePath("no/dir/x.txt"))});
              }),
              76);

    {
        const Variant stream = Call(fso.get(), "CreateTextFile", {Variant(path)});
        Call(stream.VDispatch(), "WriteLine", {Variant("first Å")});
        Call(stream.VDispatch(), "Write", {Variant("sec")});
        // A stream created for writing refuses to be read, with 54.
        EXPECT_EQ(ErrorNumber([&] { Call(stream.VDispatch(), "ReadLine"); }), 54);
        Call(stream.VDispatch(), "Close");
    }
    {
        const Variant stream =
            Call(fso.get(), "OpenTextFile", {Variant(path), Variant(int32_t(8))}); // appending
        Call(stream.VDispatch(), "WriteLine", {Variant("ond")});
        Call(stream.VDispatch(), "WriteLine");
        Call(stream.VDispatch(), "Close");
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The file is written as UTF-8 with no mark and LF line ends; the bare WriteLine added the
    // final empty line.
    EXPECT_EQ(raw.readAll(), QByteArray("first \xC3\x85\nsecond\n\n"));
    EXPECT_EQ(ErrorNumber([&] {
                  // With false as its second argument, CreateTextFile refuses to replace the
                  // existing file, with 58.
                  Call(fso.get(), "CreateTextFile", {Variant(path), Variant(false)});
              }),
              58);

    const Variant stream = Call(fso.get(), "OpenTextFile", {Variant(path)});
    IDispatch* reader = stream.VDispatch();
    EXPECT_EQ(Call(reader, "ReadLine"), Variant("first Å"));
    // Line counts from 1 and moves to 2 after one line is read.
    EXPECT_EQ(OleGet(reader, "Line"), Variant(int32_t(2)));
    EXPECT_EQ(OleGet(reader, "AtEndOfStream"), Variant(false));
    // ReadAll returns everything left, including the trailing empty line.
    EXPECT_EQ(Call(reader, "ReadAll"), Variant("second\n\n"));
    EXPECT_EQ(OleGet(reader, "AtEndOfStream"), Variant(true));
    // Reading past the end fails with 62.
    EXPECT_EQ(ErrorNumber([&] { Call(reader, "ReadLine"); }), 62);
    // A stream opened for reading refuses Write with the same 54 that reading a write stream gave.
    EXPECT_EQ(ErrorNumber([&] { Call(reader, "Write", {Variant("x")}); }), 54);

    // A Unicode file is written with its mark and read back by it; CR LF ends a line too.
    const QString wide = dir.filePath("wide.txt");
    const Variant writer =
        Call(fso.get(), "OpenTextFile",
             {Variant(wide), Variant(int32_t(2)), Variant(true), Variant(int32_t(-1))});
    Call(writer.VDispatch(), "Write", {Variant("één\r\ntwee")});
    Call(writer.VDispatch(), "Close");
    // Opened with no format, the file is still read as Unicode, from its mark.
    const Variant wideReader = Call(fso.get(), "OpenTextFile", {Variant(wide)});
    // The CR LF written above ends the first line, just as a bare LF does.
    EXPECT_EQ(Call(wideReader.VDispatch(), "ReadLine"), Variant("één"));
    EXPECT_EQ(Call(wideReader.VDispatch(), "ReadLine"), Variant("twee"));

    Call(fso.get(), "DeleteFile", {Variant(wide)});
    EXPECT_EQ(Call(fso.get(), "FileExists", {Variant(wide)}), Variant(false));
}

// Each member takes the numbers of arguments its table gives; outside that range the call fails
// before the member runs, with the wrong-number-of-arguments error and the class as source.
TEST(HostClassesTest, CallsWithTooFewOrTooManyArgumentsFailBeforeTheMemberRuns) {
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.txt");
    TComPtr<IDispatch> dictionary = CreateDictionary();
    TComPtr<IDispatch> shell = CreateShell();
    TComPtr<IDispatch> fso = CreateFileSystemObject();
    // The stream stays open for the whole test, so the check at the end can show that no Close
    // ran.
    const Variant stream = Call(fso.get(), "CreateTextFile", {Variant(kept)});
    struct TCase {
        IDispatch* Object;
        const char* Source;
        const char* Member;
        uint16_t Flags;
        size_t ArgCount;
    };
    constexpr uint16_t Method = DISPATCH_METHOD;
    // Each case gives one argument fewer than the least or one more than the most its member
    // accepts, for each kind of dispatch it is reached by.
    const TCase cases[] = {
        {dictionary.get(), "Scripting.Dictionary", "Add", Method, 1},
        {dictionary.get(), "Scripting.Dictionary", "Add", Method, 3},
        {dictionary.get(), "Scripting.Dictionary", "Item", DISPATCH_PROPERTYGET, 0},
        {dictionary.get(), "Scripting.Dictionary", "Item", DISPATCH_PROPERTYPUT, 3},
        {dictionary.get(), "Scripting.Dictionary", "Count", DISPATCH_PROPERTYGET, 1},
        {dictionary.get(), "Scripting.Dictionary", "RemoveAll", Method, 1},
        {shell.get(), "WScript.Shell", "Run", Method, 0},
        {shell.get(), "WScript.Shell", "Run", Method, 4},
        {shell.get(), "WScript.Shell", "ExpandEnvironmentStrings", Method, 2},
        {fso.get(), "Scripting.FileSystemObject", "FileExists", Method, 0},
        {fso.get(), "Scripting.FileSystemObject", "OpenTextFile", Method, 5},
        {fso.get(), "Scripting.FileSystemObject", "DeleteFile", Method, 3},
        {stream.VDispatch(), "Scripting.TextStream", "Write", Method, 0},
        {stream.VDispatch(), "Scripting.TextStream", "WriteLine", Method, 2},
        {stream.VDispatch(), "Scripting.TextStream", "Close", Method, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Member) + " with " + std::to_string(c.ArgCount));
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(c.Object->GetIDsOfNames(c.Member, id), S_OK);
        // Every argument is the kept file's path, so a member that ran by mistake would leave a
        // trace: Add would raise Count, and DeleteFile would remove the file.
        std::vector<Variant> args(c.ArgCount, Variant(kept));
        TExcepInfo info;
        // The failure is reported as an exception whose SCode is DISP_E_BADPARAMCOUNT, not as that
        // code returned from Invoke, so the source and description reach the caller.
        EXPECT_EQ(c.Object->Invoke(id, c.Flags, args, nullptr, &info, nullptr), DISP_E_EXCEPTION);
        EXPECT_EQ(info.SCode, DISP_E_BADPARAMCOUNT);
        EXPECT_EQ(info.Source, c.Source);
        EXPECT_EQ(info.Description, HResultText(DISP_E_BADPARAMCOUNT));
    }
    EXPECT_EQ(OleGet(dictionary.get(), "Count"), Variant(int32_t(0))) << "nothing was added";
    EXPECT_TRUE(QFile::exists(kept)) << "nothing was deleted";
    // The Close with one argument did not run, so the stream still accepts writes.
    Call(stream.VDispatch(), "Write", {Variant("still open")});
}

TEST_F(ScriptHostTest, ScriptsSeeTheWrongNumberOfArgumentsAsTheirError) {
    const TScriptErrorInfo error = ErrorOf(
        [&] { RunCode("function f() { new ActiveXObject('Scripting.Dictionary').Add(1); }"); });
    // Number holds the HRESULT itself; both sides are compared as unsigned, so its sign plays no
    // part.
    EXPECT_EQ(static_cast<uint32_t>(error.Number), static_cast<uint32_t>(DISP_E_BADPARAMCOUNT));
    EXPECT_EQ(error.Source, "Scripting.Dictionary");
}

TEST_F(ScriptHostTest, RuleScriptsUseTheHostClassesThroughActiveXObject) {
    QTemporaryDir dir;
    // The same path fills both %1 markers; %HOME% is not a numbered marker, so it reaches the
    // script unchanged.
    Host.AddCode(QStringLiteral(R"(function f() {
        var fso = new ActiveXObject('Scripting.FileSystemObject');
        var out = fso.OpenTextFile('%1', 8, true);
        out.WriteLine(new ActiveXObject('WScript.Shell').ExpandEnvironmentStrings('%HOME%') !== '%HOME%');
        out.Close();
        var back = fso.OpenTextFile('%1');
        var line = back.ReadLine();
        return [line, back.AtEndOfStream].join('|');
    })")
                     .arg(dir.filePath("t.txt")));
    // A Boolean written as text reads as automation writes it.
    EXPECT_EQ(Host.Run("f").ToString(), "True|true");
}

} // namespace
