/*
 * Provides the WScript.Shell host object with two methods, Run and ExpandEnvironmentStrings. Run
 * first expands %NAME% references. It then either opens the text as a URL, or splits it into a
 * program and its arguments and hands both to a launcher shared by the whole program. The launcher
 * sits in a mutex-guarded slot: SetShellLauncher replaces it, and a desktop launcher is made on
 * first use when the slot is empty. Failures are raised as automation errors, which
 * THostObject::Invoke reports to the script.
 */
#include "platform/scripthost/HostClasses.h"
#include "platform/scripthost/HostObject.h"
#include "platform/scripthost/ScriptControl.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>
#include <mutex>

namespace {

constexpr HRESULT E_ABORT_RESULT = static_cast<HRESULT>(0x80004004u);
enum : DISPID { idRun = 1000, idExpandEnvironmentStrings = 1001 };

class TDesktopLauncher final : public IShellLauncher {
public:
    bool OpenUrl(const QUrl& Url) override {
        // The desktop's services need a GUI application; without one the desktop's opener runs
        // directly.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return QDesktopServices::openUrl(Url);
        }
        return QProcess::startDetached(QStringLiteral("xdg-open"), {Url.toString()});
    }

    std::optional<int32_t> StartProgram(const QString& Program, const QStringList& Arguments,
                                        bool Wait) override {
        // Without waiting, 0 stands for a program that started; nullopt means it could not be
        // started.
        if (!Wait) {
            if (!QProcess::startDetached(Program, Arguments)) {
                return std::nullopt;
            }
            return 0;
        }
        QProcess process;
        // The child writes straight to this process's own output channels rather than into buffers
        // read here.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(Program, Arguments);
        // -1 waits for the start with no time limit.
        if (!process.waitForStarted(-1)) {
            return std::nullopt;
        }
        // A script stopped by its time-out stops waiting too; the program is ended with it.
        while (!process.waitForFinished(50)) {
            if (ScriptInterruptRequested()) {
                process.kill();
                // After the kill, waits for the process to end before the error goes to the
                // script.
                process.waitForFinished(-1);
                throw EOleError(
                    QStringLiteral("The wait for \"%1\" was stopped with the script").arg(Program),
                    E_ABORT_RESULT);
            }
        }
        // A program that crashed reports -1 instead of its exit code.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

struct TLauncherSlot {
    std::mutex Lock; // guards Launcher
    std::shared_ptr<IShellLauncher> Launcher;
};

TLauncherSlot& LauncherSlot() {
    static TLauncherSlot slot;
    return slot;
}

std::shared_ptr<IShellLauncher> Launcher() {
    TLauncherSlot& slot = LauncherSlot();
    std::lock_guard lock(slot.Lock);
    // Built lazily, so a launcher set before the first Run means the desktop launcher is never
    // made; an empty slot, including one set to null later, gets a desktop launcher here.
    if (!slot.Launcher) {
        slot.Launcher = std::make_shared<TDesktopLauncher>();
    }
    // A shared copy is returned, so the launcher survives the call even if SetShellLauncher swaps
    // it meanwhile.
    return slot.Launcher;
}

// %NAME% becomes the value of the environment variable NAME (found with letter case ignored
// when no variable has exactly that name); an unknown name stays as written.
QString ExpandEnvironmentStrings(const QString& Text) {
    // Example: with HOME=/home/a, "%HOME%/x" gives "/home/a/x", and "%NOPE%" stays as written. A
    // lone "%", as in "100%", has no closing pair and stays too; "%%" never matches, because a
    // name needs at least one character.
    static const QRegularExpression reference(QStringLiteral("%([^%]+)%"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString result;
    qsizetype last = 0;
    auto it = reference.globalMatch(Text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        std::optional<QString> value;
        if (env.contains(name)) {
            value = env.value(name);
        } else {
            // Only reached when the exact lookup fails; the first key in keys() order that matches
            // with case ignored wins.
            for (const QString& key : env.keys()) {
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    value = env.value(key);
                    break;
                }
            }
        }
        // Text between matches is copied unchanged.
        result += Text.mid(last, match.capturedStart() - last);
        result += value ? *value : match.captured(0);
        last = match.capturedEnd();
    }
    return result + Text.mid(last);
}

// A URL: a scheme of two or more characters and a colon (one letter and a colon is a drive).
bool IsUrl(const QString& Command) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:\\S"));
    return scheme.match(Command).hasMatch();
}

class TShell final : public THostClass<TShell> {
public:
    TShell()
        : THostClass(QStringLiteral("WScript.Shell")) {}

    static const THostInterface<TShell>& Interface() {
        using namespace HostParam;
        using T = TShell;
        using TArgs = std::span<Variant>;
        using M = THostMember<T>;
        // {942FA1A8-46A1-42AF-B004-E7845E53930D}
        static const THostInterface<T> members{
            "IHostShell",
            {0x942FA1A8, 0x46A1, 0x42AF, {0xB0, 0x04, 0xE7, 0x84, 0x5E, 0x53, 0x93, 0x0D}},
            {
                M("Run", idRun, TMemberKind::Method,
                  {In("Command", VT_BSTR), In("WindowStyle"), In("WaitOnReturn"),
                   Result("ExitCode", VT_I4)},
                  1, 3,
                  [](T&, TArgs A) {
                      // WaitOnReturn is argument 2, and WindowStyle at index 1 is never read; a
                      // missing third argument means no wait.
                      return Variant(Run(A[0].ToString(), HasArg(A, 2) && A[2].ToBool()));
                  }),
                M("ExpandEnvironmentStrings", idExpandEnvironmentStrings, TMemberKind::Method,
                  {In("Src", VT_BSTR), Result("Expanded", VT_BSTR)}, 1, 1,
                  [](T&, TArgs A) { return Variant(ExpandEnvironmentStrings(A[0].ToString())); }),
            }};
        return members;
    }

private:
    // The window style is not used: programs open as their desktop shows them.
    static int32_t Run(const QString& Command, bool Wait) {
        // Trimmed so that leading spaces do not hide a scheme from IsUrl's anchored match.
        const QString command = ExpandEnvironmentStrings(Command).trimmed();
        if (IsUrl(command)) {
            const QUrl url(command);
            // An invalid URL and a launcher that fails to open a valid one raise the same error.
            if (!url.isValid() || !Launcher()->OpenUrl(url)) {
                throw EOleError(QStringLiteral("No program could open \"%1\"").arg(command),
                                static_cast<HRESULT>(0x80070483u));
            }
            return 0;
        }
        // Quotes group words: "\"/opt/my app\" -x" gives the program "/opt/my app" and the
        // argument "-x".
        QStringList words = QProcess::splitCommand(command);
        if (words.isEmpty()) {
            // A command that is blank after expansion raises script error 5.
            RaiseScriptRuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
        }
        const QString program = words.takeFirst();
        // nullopt from the launcher means the program did not start, which is reported as a file
        // that cannot be found.
        const std::optional<int32_t> code = Launcher()->StartProgram(program, words, Wait);
        if (!code) {
            throw EOleError(
                QStringLiteral("The system cannot find the file specified (\"%1\")").arg(program),
                static_cast<HRESULT>(0x80070002u));
        }
        return *code;
    }
};

} // namespace

TComPtr<IDispatch> CreateShell() {
    return TComPtr<IDispatch>(new TShell());
}

void SetShellLauncher(std::shared_ptr<IShellLauncher> Launcher) {
    TLauncherSlot& slot = LauncherSlot();
    std::lock_guard lock(slot.Lock);
    slot.Launcher = std::move(Launcher);
}
