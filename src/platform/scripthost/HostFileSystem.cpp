#include "platform/scripthost/HostClasses.h"
#include "platform/scripthost/HostObject.h"
#include "platform/scripthost/ScriptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

constexpr uint8_t In = PARAMFLAG_FIN;
constexpr uint8_t Retval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
constexpr uint16_t Dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

// Open modes and formats of text files.
constexpr int32_t ForReading = 1;
constexpr int32_t ForWriting = 2;
constexpr int32_t ForAppending = 8;
constexpr int32_t TristateTrue = -1;

[[noreturn]] void BadFileMode() {
    RaiseScriptRuntimeError(54, QStringLiteral("Bad file mode"));
}

// ---- TextStream

constexpr TParamInfo NoArgsToText[] = {{"Text", VT_BSTR, Retval}};
constexpr TParamInfo CountToText[] = {{"Characters", VT_I4, In}, {"Text", VT_BSTR, Retval}};
constexpr TParamInfo TextParam[] = {{"Text", VT_BSTR, In}};
constexpr TParamInfo LinesParam[] = {{"Lines", VT_I4, In}};
constexpr TParamInfo BoolResult[] = {{"Value", VT_BOOL, Retval}};
constexpr TParamInfo LineResult[] = {{"Line", VT_I4, Retval}};

enum : DISPID {
    idLine = 10000,
    idAtEndOfStream = 10002,
    idAtEndOfLine = 10003,
    idRead = 10004,
    idReadLine = 10005,
    idReadAll = 10006,
    idWrite = 10007,
    idWriteLine = 10008,
    idWriteBlankLines = 10009,
    idSkipLine = 10011,
    idClose = 10012,
};

constexpr TMemberInfo TextStreamMembers[] = {
    {"Line", idLine, TMemberKind::PropertyGet, LineResult},
    {"AtEndOfStream", idAtEndOfStream, TMemberKind::PropertyGet, BoolResult},
    {"AtEndOfLine", idAtEndOfLine, TMemberKind::PropertyGet, BoolResult},
    {"Read", idRead, TMemberKind::Method, CountToText},
    {"ReadLine", idReadLine, TMemberKind::Method, NoArgsToText},
    {"ReadAll", idReadAll, TMemberKind::Method, NoArgsToText},
    {"Write", idWrite, TMemberKind::Method, TextParam},
    {"WriteLine", idWriteLine, TMemberKind::Method, TextParam},
    {"WriteBlankLines", idWriteBlankLines, TMemberKind::Method, LinesParam},
    {"SkipLine", idSkipLine, TMemberKind::Method, {}},
    {"Close", idClose, TMemberKind::Method, {}},
};

// {DF7A1E8E-DA5E-45EA-BF49-7578174DBE6D}
constexpr TInterfaceInfo TextStreamInfo{
    "IHostTextStream",
    {0xDF7A1E8E, 0xDA5E, 0x45EA, {0xBF, 0x49, 0x75, 0x78, 0x17, 0x4D, 0xBE, 0x6D}},
    1,
    0,
    Dual,
    TextStreamMembers};

// A text file opened for reading (decoded whole when opened) or for writing and appending
// (each write goes to the file at once). Lines end in LF when written; CR LF and LF both end a
// line when read.
class TTextStream final : public THostObject {
public:
    // For reading.
    explicit TTextStream(QString Text)
        : THostObject(TextStreamInfo, QStringLiteral("Scripting.TextStream"))
        , FText(std::move(Text))
        , FReading(true) {}
    // For writing into an open file.
    TTextStream(std::unique_ptr<QFile> File, bool Unicode)
        : THostObject(TextStreamInfo, QStringLiteral("Scripting.TextStream"))
        , FFile(std::move(File))
        , FEncoder(Unicode ? QStringConverter::Utf16LE : QStringConverter::Utf8)
        , FReading(false) {}

protected:
    Variant Call(const TMemberInfo& Member, std::span<Variant> Args) override {
        switch (Member.DispId) {
        case idLine:
            CheckArgCount(Args, 0, 0);
            return FLine;
        case idAtEndOfStream:
            CheckArgCount(Args, 0, 0);
            Readable();
            return FPos >= FText.size();
        case idAtEndOfLine:
            CheckArgCount(Args, 0, 0);
            Readable();
            return FPos >= FText.size() || FText[FPos] == QLatin1Char('\n') ||
                   FText[FPos] == QLatin1Char('\r');
        case idRead: {
            CheckArgCount(Args, 1, 1);
            Readable();
            const qsizetype count = std::max<qsizetype>(0, Args[0].ToInt32());
            QString part = FText.mid(FPos, count);
            Advance(part.size());
            return part;
        }
        case idReadLine:
            CheckArgCount(Args, 0, 0);
            return ReadLine();
        case idReadAll: {
            CheckArgCount(Args, 0, 0);
            Readable();
            QString rest = FText.mid(FPos);
            Advance(rest.size());
            return rest;
        }
        case idWrite:
            CheckArgCount(Args, 1, 1);
            Write(Args[0].ToString());
            return {};
        case idWriteLine:
            CheckArgCount(Args, 0, 1);
            Write((HasArg(Args, 0) ? Args[0].ToString() : QString()) + QLatin1Char('\n'));
            return {};
        case idWriteBlankLines:
            CheckArgCount(Args, 1, 1);
            Write(QString(std::max(0, Args[0].ToInt32()), QLatin1Char('\n')));
            return {};
        case idSkipLine:
            CheckArgCount(Args, 0, 0);
            ReadLine();
            return {};
        case idClose:
            CheckArgCount(Args, 0, 0);
            FClosed = true;
            FFile.reset();
            return {};
        default:
            throw EOleSysError(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    void Readable() const {
        if (!FReading || FClosed) {
            BadFileMode();
        }
    }

    // Moves the read position on by Count characters, counting the line ends passed.
    void Advance(qsizetype Count) {
        for (qsizetype i = FPos; i < FPos + Count; ++i) {
            if (FText[i] == QLatin1Char('\n')) {
                ++FLine;
            }
        }
        FPos += Count;
    }

    QString ReadLine() {
        Readable();
        if (FPos >= FText.size()) {
            RaiseScriptRuntimeError(62, QStringLiteral("Input past end of file"));
        }
        qsizetype end = FText.indexOf(QLatin1Char('\n'), FPos);
        const qsizetype next = end < 0 ? FText.size() : end + 1;
        if (end < 0) {
            end = FText.size();
        }
        QString line = FText.mid(FPos, end - FPos);
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        Advance(next - FPos);
        return line;
    }

    void Write(const QString& Text) {
        if (FReading || FClosed || !FFile) {
            BadFileMode();
        }
        const QByteArray bytes = FEncoder.encode(Text);
        if (FFile->write(bytes) != bytes.size() || !FFile->flush()) {
            throw EOleError(QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(FFile->fileName(), FFile->errorString()),
                            E_FAIL);
        }
        for (QChar c : Text) {
            if (c == QLatin1Char('\n')) {
                ++FLine;
            }
        }
    }

    QString FText;
    qsizetype FPos = 0;
    std::unique_ptr<QFile> FFile;
    QStringEncoder FEncoder;
    const bool FReading;
    bool FClosed = false;
    int32_t FLine = 1;
};

// ---- FileSystemObject

constexpr TParamInfo PathToBool[] = {{"Path", VT_BSTR, In}, {"Exists", VT_BOOL, Retval}};
constexpr TParamInfo OpenParams[] = {{"FileName", VT_BSTR, In},
                                     {"IOMode", VT_VARIANT, In},
                                     {"Create", VT_VARIANT, In},
                                     {"Format", VT_VARIANT, In},
                                     {"Stream", VT_DISPATCH, Retval}};
constexpr TParamInfo CreateParams[] = {{"FileName", VT_BSTR, In},
                                       {"Overwrite", VT_VARIANT, In},
                                       {"Unicode", VT_VARIANT, In},
                                       {"Stream", VT_DISPATCH, Retval}};
constexpr TParamInfo DeleteParams[] = {{"FileSpec", VT_BSTR, In}, {"Force", VT_VARIANT, In}};

enum : DISPID {
    idDeleteFile = 1206,
    idFileExists = 1210,
    idFolderExists = 1211,
    idCreateTextFile = 1213,
    idOpenTextFile = 1214,
};

constexpr TMemberInfo FileSystemMembers[] = {
    {"DeleteFile", idDeleteFile, TMemberKind::Method, DeleteParams},
    {"FileExists", idFileExists, TMemberKind::Method, PathToBool},
    {"FolderExists", idFolderExists, TMemberKind::Method, PathToBool},
    {"CreateTextFile", idCreateTextFile, TMemberKind::Method, CreateParams},
    {"OpenTextFile", idOpenTextFile, TMemberKind::Method, OpenParams},
};

// {8A14E7A7-8579-4B31-8985-7ED515137325}
constexpr TInterfaceInfo FileSystemInfo{
    "IHostFileSystem",
    {0x8A14E7A7, 0x8579, 0x4B31, {0x89, 0x85, 0x7E, 0xD5, 0x15, 0x13, 0x73, 0x25}},
    1,
    0,
    Dual,
    FileSystemMembers};

class TFileSystemObject final : public THostObject {
public:
    TFileSystemObject()
        : THostObject(FileSystemInfo, QStringLiteral("Scripting.FileSystemObject")) {}

protected:
    Variant Call(const TMemberInfo& Member, std::span<Variant> Args) override {
        switch (Member.DispId) {
        case idFileExists:
            CheckArgCount(Args, 1, 1);
            return QFileInfo(Args[0].ToString()).isFile();
        case idFolderExists:
            CheckArgCount(Args, 1, 1);
            return QFileInfo(Args[0].ToString()).isDir();
        case idOpenTextFile: {
            CheckArgCount(Args, 1, 4);
            const int32_t mode = HasArg(Args, 1) ? Args[1].ToInt32() : ForReading;
            const bool create = HasArg(Args, 2) && Args[2].ToBool();
            const bool unicode = HasArg(Args, 3) && Args[3].ToInt32() == TristateTrue;
            return OpenTextFile(Args[0].ToString(), mode, create, unicode);
        }
        case idCreateTextFile: {
            CheckArgCount(Args, 1, 3);
            const bool overwrite = !HasArg(Args, 1) || Args[1].ToBool();
            const bool unicode = HasArg(Args, 2) && Args[2].ToBool();
            const QString path = Args[0].ToString();
            if (!overwrite && QFileInfo::exists(path)) {
                RaiseScriptRuntimeError(58, QStringLiteral("File already exists"));
            }
            return OpenForWriting(path, QIODevice::WriteOnly | QIODevice::Truncate, unicode);
        }
        case idDeleteFile: {
            CheckArgCount(Args, 1, 2);
            const QString path = Args[0].ToString();
            if (!QFileInfo(path).isFile()) {
                RaiseScriptRuntimeError(53, QStringLiteral("File not found"));
            }
            if (!QFile::remove(path)) {
                RaiseScriptRuntimeError(70, QStringLiteral("Permission denied"));
            }
            return {};
        }
        default:
            throw EOleSysError(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    static Variant OpenTextFile(const QString& Path, int32_t Mode, bool Create, bool Unicode) {
        switch (Mode) {
        case ForReading: {
            const QFileInfo info(Path);
            if (!info.exists()) {
                if (!Create) {
                    RaiseScriptRuntimeError(53, QStringLiteral("File not found"));
                }
                OpenForWriting(Path, QIODevice::WriteOnly, Unicode);
            }
            try {
                return Variant(TComPtr<IDispatch>(new TTextStream(ReadScriptTextFile(Path))));
            } catch (const std::runtime_error&) {
                RaiseScriptRuntimeError(70, QStringLiteral("Permission denied"));
            }
        }
        case ForWriting:
        case ForAppending: {
            if (!Create && !QFileInfo(Path).isFile()) {
                RaiseScriptRuntimeError(53, QStringLiteral("File not found"));
            }
            const QIODevice::OpenMode mode = Mode == ForWriting
                                                 ? QIODevice::WriteOnly | QIODevice::Truncate
                                                 : QIODevice::WriteOnly | QIODevice::Append;
            return OpenForWriting(Path, mode, Unicode);
        }
        default:
            RaiseScriptRuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
        }
    }

    static Variant OpenForWriting(const QString& Path, QIODevice::OpenMode Mode, bool Unicode) {
        if (!QFileInfo(Path).absoluteDir().exists()) {
            RaiseScriptRuntimeError(76, QStringLiteral("Path not found"));
        }
        auto file = std::make_unique<QFile>(Path);
        if (!file->open(Mode)) {
            RaiseScriptRuntimeError(70, QStringLiteral("Permission denied"));
        }
        if (Unicode && file->size() == 0) {
            file->write("\xFF\xFE");
        }
        return Variant(TComPtr<IDispatch>(new TTextStream(std::move(file), Unicode)));
    }
};

} // namespace

TComPtr<IDispatch> CreateFileSystemObject() {
    return TComPtr<IDispatch>(new TFileSystemObject());
}
