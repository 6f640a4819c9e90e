/*
 * Implements Scripting.FileSystemObject and the TextStream objects it returns to rule scripts.
 * FileSystemObject checks paths and modes, raises script runtime errors with numbered messages,
 * and hands back a TTextStream. A reading stream receives the whole file, decoded by
 * ReadScriptTextFile, and serves Read, ReadLine and ReadAll from FPos in memory. A writing stream
 * owns an open QFile, and each write is encoded, written and flushed. Line counts line feeds read
 * or written, starting at 1. Close ends both reading and writing.
 */
#include "platform/scripthost/HostClasses.h"
#include "platform/scripthost/HostObject.h"
#include "platform/scripthost/ScriptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

// Open modes and formats of text files.
constexpr int32_t ForReading = 1;
constexpr int32_t ForWriting = 2;
constexpr int32_t ForAppending = 8;
// The Format value that selects UTF-16LE; any other Format gives UTF-8.
constexpr int32_t TristateTrue = -1;

// Error 54, raised for a read on a writing stream, a write on a reading one, or either after
// Close.
[[noreturn]] void BadFileMode() {
    RaiseScriptRuntimeError(54, QStringLiteral("Bad file mode"));
}

// ---- TextStream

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

// A text file opened for reading (decoded whole when opened) or for writing and appending
// (each write goes to the file at once). Lines end in LF when written; CR LF and LF both end a
// line when read.
class TTextStream final : public THostClass<TTextStream> {
public:
    // For reading.
    explicit TTextStream(QString Text)
        : THostClass(QStringLiteral("Scripting.TextStream"))
        , FText(std::move(Text))
        , FReading(true) {}
    // For writing into an open file.
    TTextStream(std::unique_ptr<QFile> File, bool Unicode)
        : THostClass(QStringLiteral("Scripting.TextStream"))
        , FFile(std::move(File))
        , FEncoder(Unicode ? QStringConverter::Utf16LE : QStringConverter::Utf8)
        , FReading(false) {}

    static const THostInterface<TTextStream>& Interface();

private:
    // Guards every read member: a stream built for writing, or one that was closed, raises Bad
    // file mode.
    void Readable() const {
        if (!FReading || FClosed) {
            BadFileMode();
        }
    }

    // Moves the read position on by Count characters, counting the line ends passed.
    void Advance(qsizetype Count) {
        // Callers pass counts taken from FText past FPos, so the loop stays inside the text. Only
        // LF is counted, so a lone CR does not advance Line.
        for (qsizetype i = FPos; i < FPos + Count; ++i) {
            if (FText[i] == QLatin1Char('\n')) {
                ++FLine;
            }
        }
        FPos += Count;
    }

    QString ReadLine() {
        Readable();
        // Raises 62 at the end; scripts test AtEndOfStream first.
        if (FPos >= FText.size()) {
            RaiseScriptRuntimeError(62, QStringLiteral("Input past end of file"));
        }
        qsizetype end = FText.indexOf(QLatin1Char('\n'), FPos);
        // next is the position after the LF, or the end of the text when no LF is left. For
        // "a\r\nb" at FPos 0, end is 2, next is 3, the line "a\r" loses its CR, and Line becomes
        // 2. The next call gives "b".
        const qsizetype next = end < 0 ? FText.size() : end + 1;
        if (end < 0) {
            end = FText.size();
        }
        QString line = FText.mid(FPos, end - FPos);
        // Only a CR directly before the LF is removed; a CR elsewhere stays in the line.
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
        // The byte order mark of a Unicode file comes from OpenForWriting, not from here.
        const QByteArray bytes = FEncoder.encode(Text);
        // Flushing after each write puts every write on disk at once. A short write or a failed
        // flush raises E_FAIL with the file name and Qt's reason.
        if (FFile->write(bytes) != bytes.size() || !FFile->flush()) {
            throw EOleError(QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(FFile->fileName(), FFile->errorString()),
                            E_FAIL);
        }
        // Line counts the LFs written, so WriteLine "a" moves it from 1 to 2.
        for (QChar c : Text) {
            if (c == QLatin1Char('\n')) {
                ++FLine;
            }
        }
    }

    // The decoded file of a reading stream; it is empty for a writing one.
    QString FText;
    qsizetype FPos = 0;
    // Only writing streams have a file; Close resets it to null.
    std::unique_ptr<QFile> FFile;
    QStringEncoder FEncoder;
    const bool FReading;
    bool FClosed = false;
    int32_t FLine = 1;
};

// ---- FileSystemObject

enum : DISPID {
    idDeleteFile = 1206,
    idFileExists = 1210,
    idFolderExists = 1211,
    idCreateTextFile = 1213,
    idOpenTextFile = 1214,
};

class TFileSystemObject final : public THostClass<TFileSystemObject> {
public:
    TFileSystemObject()
        : THostClass(QStringLiteral("Scripting.FileSystemObject")) {}

    static const THostInterface<TFileSystemObject>& Interface();

private:
    // Without Overwrite an existing path raises 58; otherwise the file is truncated or created.
    static Variant CreateTextFile(const QString& Path, bool Overwrite, bool Unicode) {
        if (!Overwrite && QFileInfo::exists(Path)) {
            RaiseScriptRuntimeError(58, QStringLiteral("File already exists"));
        }
        return OpenForWriting(Path, QIODevice::WriteOnly | QIODevice::Truncate, Unicode);
    }

    static void DeleteFile(const QString& Path) {
        // A folder or a missing path raises 53; a failed removal raises 70.
        if (!QFileInfo(Path).isFile()) {
            RaiseScriptRuntimeError(53, QStringLiteral("File not found"));
        }
        if (!QFile::remove(Path)) {
            RaiseScriptRuntimeError(70, QStringLiteral("Permission denied"));
        }
    }

    static Variant OpenTextFile(const QString& Path, int32_t Mode, bool Create, bool Unicode) {
        switch (Mode) {
        case ForReading: {
            const QFileInfo info(Path);
            if (!info.exists()) {
                if (!Create) {
                    RaiseScriptRuntimeError(53, QStringLiteral("File not found"));
                }
                // With Create, a missing file is created empty (with the mark if Unicode) through
                // the writing path. That stream is not kept, and the new file is then read like
                // any other.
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
            // Without Create the path must already be a regular file; with it, QFile's open
            // creates a missing file.
            if (!Create && !QFileInfo(Path).isFile()) {
                RaiseScriptRuntimeError(53, QStringLiteral("File not found"));
            }
            // ForWriting empties the file, while ForAppending keeps the content and writes after
            // it.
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
        // A missing parent folder is reported as 76 before the open, so a failed open (70) has
        // another cause.
        if (!QFileInfo(Path).absoluteDir().exists()) {
            RaiseScriptRuntimeError(76, QStringLiteral("Path not found"));
        }
        auto file = std::make_unique<QFile>(Path);
        if (!file->open(Mode)) {
            RaiseScriptRuntimeError(70, QStringLiteral("Permission denied"));
        }
        // The UTF-16LE mark is written only into a file that is empty once opened. Appending
        // Unicode text to a non-empty file therefore adds no mark, while a truncated file gets
        // one.
        if (Unicode && file->size() == 0) {
            file->write("\xFF\xFE");
        }
        return Variant(TComPtr<IDispatch>(new TTextStream(std::move(file), Unicode)));
    }
};

const THostInterface<TTextStream>& TTextStream::Interface() {
    using namespace HostParam;
    using T = TTextStream;
    using TArgs = std::span<Variant>;
    using M = THostMember<T>;
    constexpr auto Get = TMemberKind::PropertyGet;
    constexpr auto Method = TMemberKind::Method;
    // {DF7A1E8E-DA5E-45EA-BF49-7578174DBE6D}
    static const THostInterface<T> members{
        "IHostTextStream",
        {0xDF7A1E8E, 0xDA5E, 0x45EA, {0xBF, 0x49, 0x75, 0x78, 0x17, 0x4D, 0xBE, 0x6D}},
        {
            M("Line", idLine, Get, {Result("Line", VT_I4)}, 0, 0,
              [](T& S, TArgs) { return Variant(S.FLine); }),
            M("AtEndOfStream", idAtEndOfStream, Get, {Result("Value", VT_BOOL)}, 0, 0,
              [](T& S, TArgs) {
                  S.Readable();
                  return Variant(S.FPos >= S.FText.size());
              }),
            M("AtEndOfLine", idAtEndOfLine, Get, {Result("Value", VT_BOOL)}, 0, 0,
              [](T& S, TArgs) {
                  S.Readable();
                  // Also true at a CR or LF, or at the end of the text.
                  return Variant(S.FPos >= S.FText.size() || S.FText[S.FPos] == QLatin1Char('\n') ||
                                 S.FText[S.FPos] == QLatin1Char('\r'));
              }),
            M("Read", idRead, Method, {In("Characters", VT_I4), Result("Text", VT_BSTR)}, 1, 1,
              [](T& S, TArgs A) {
                  S.Readable();
                  // A negative count reads nothing. mid stops at the end, so with 10 characters
                  // left Read(20) returns 10, and FPos moves by what was returned.
                  const qsizetype count = std::max<qsizetype>(0, A[0].ToInt32());
                  QString part = S.FText.mid(S.FPos, count);
                  S.Advance(part.size());
                  return Variant(std::move(part));
              }),
            M("ReadLine", idReadLine, Method, {Result("Text", VT_BSTR)}, 0, 0,
              [](T& S, TArgs) { return Variant(S.ReadLine()); }),
            M("ReadAll", idReadAll, Method, {Result("Text", VT_BSTR)}, 0, 0,
              [](T& S, TArgs) {
                  S.Readable();
                  QString rest = S.FText.mid(S.FPos);
                  S.Advance(rest.size());
                  return Variant(std::move(rest));
              }),
            M("Write", idWrite, Method, {In("Text", VT_BSTR)}, 1, 1,
              [](T& S, TArgs A) {
                  S.Write(A[0].ToString());
                  return Variant();
              }),
            M("WriteLine", idWriteLine, Method, {In("Text", VT_BSTR)}, 0, 1,
              [](T& S, TArgs A) {
                  // Without an argument only the LF is written.
                  S.Write((HasArg(A, 0) ? A[0].ToString() : QString()) + QLatin1Char('\n'));
                  return Variant();
              }),
            M("WriteBlankLines", idWriteBlankLines, Method, {In("Lines", VT_I4)}, 1, 1,
              [](T& S, TArgs A) {
                  // A negative count writes nothing.
                  S.Write(QString(std::max(0, A[0].ToInt32()), QLatin1Char('\n')));
                  return Variant();
              }),
            M("SkipLine", idSkipLine, Method, {}, 0, 0,
              [](T& S, TArgs) {
                  // Reads and discards one line, with the same errors as ReadLine.
                  S.ReadLine();
                  return Variant();
              }),
            M("Close", idClose, Method, {}, 0, 0,
              [](T& S, TArgs) {
                  S.FClosed = true;
                  // Destroying the QFile closes it. A reading stream keeps FText, but FClosed
                  // already blocks its reads.
                  S.FFile.reset();
                  return Variant();
              }),
        }};
    return members;
}

const THostInterface<TFileSystemObject>& TFileSystemObject::Interface() {
    using namespace HostParam;
    using T = TFileSystemObject;
    using TArgs = std::span<Variant>;
    using M = THostMember<T>;
    constexpr auto Method = TMemberKind::Method;
    // {8A14E7A7-8579-4B31-8985-7ED515137325}
    static const THostInterface<T> members{
        "IHostFileSystem",
        {0x8A14E7A7, 0x8579, 0x4B31, {0x89, 0x85, 0x7E, 0xD5, 0x15, 0x13, 0x73, 0x25}},
        {
            M("DeleteFile", idDeleteFile, Method, {In("FileSpec", VT_BSTR), In("Force")}, 1, 2,
              [](T&, TArgs A) {
                  DeleteFile(A[0].ToString());
                  return Variant();
              }),
            M("FileExists", idFileExists, Method, {In("Path", VT_BSTR), Result("Exists", VT_BOOL)},
              1, 1, [](T&, TArgs A) { return Variant(QFileInfo(A[0].ToString()).isFile()); }),
            M("FolderExists", idFolderExists, Method,
              {In("Path", VT_BSTR), Result("Exists", VT_BOOL)}, 1, 1,
              [](T&, TArgs A) { return Variant(QFileInfo(A[0].ToString()).isDir()); }),
            M("CreateTextFile", idCreateTextFile, Method,
              {In("FileName", VT_BSTR), In("Overwrite"), In("Unicode"),
               Result("Stream", VT_DISPATCH)},
              1, 3,
              [](T&, TArgs A) {
                  // Overwrite defaults to true and Unicode to false when the arguments are absent.
                  const bool overwrite = !HasArg(A, 1) || A[1].ToBool();
                  const bool unicode = HasArg(A, 2) && A[2].ToBool();
                  return CreateTextFile(A[0].ToString(), overwrite, unicode);
              }),
            M("OpenTextFile", idOpenTextFile, Method,
              {In("FileName", VT_BSTR), In("IOMode"), In("Create"), In("Format"),
               Result("Stream", VT_DISPATCH)},
              1, 4,
              [](T&, TArgs A) {
                  // IOMode defaults to ForReading and Create to false; only a Format of
                  // TristateTrue selects UTF-16LE.
                  const int32_t mode = HasArg(A, 1) ? A[1].ToInt32() : ForReading;
                  const bool create = HasArg(A, 2) && A[2].ToBool();
                  const bool unicode = HasArg(A, 3) && A[3].ToInt32() == TristateTrue;
                  return OpenTextFile(A[0].ToString(), mode, create, unicode);
              }),
        }};
    return members;
}

} // namespace

TComPtr<IDispatch> CreateFileSystemObject() {
    return TComPtr<IDispatch>(new TFileSystemObject());
}
