#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QUrl;

// The catalogue of host classes that rule scripts create by ProgID besides the program's own
// classes: Scripting.Dictionary, WScript.Shell and Scripting.FileSystemObject.

// A new object of the host class with that ProgID (letter case ignored), or null when no host
// class has it.
TComPtr<IDispatch> CreateHostObject(const QString& ProgID);

TComPtr<IDispatch> CreateDictionary();
// Whether member DispId of Object, called with the DISPATCH_* Flags, only reads its arguments
// while it runs and runs no script code, so that a caller may lend it values in place of
// copies: true for a Dictionary's lookups (Item read, Exists).
bool ReadsArgumentsOnly(IDispatch* Object, DISPID DispId, uint16_t Flags);
TComPtr<IDispatch> CreateShell();
TComPtr<IDispatch> CreateFileSystemObject();

// What WScript.Shell's Run starts: a URL with the desktop's handler, anything else as a program.
class IShellLauncher {
public:
    virtual ~IShellLauncher() = default;
    // False when no handler took the URL.
    virtual bool OpenUrl(const QUrl& Url) = 0;
    // Starts Program with Arguments; with Wait, waits for it to end and returns its exit code,
    // otherwise returns 0 once it started. No value when it could not be started.
    virtual std::optional<int32_t> StartProgram(const QString& Program,
                                                const QStringList& Arguments, bool Wait) = 0;
};

// The launcher WScript.Shell objects use from now on; null restores the desktop's. For tests
// and for a program without a desktop.
void SetShellLauncher(std::shared_ptr<IShellLauncher> Launcher);
