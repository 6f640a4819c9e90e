#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <string>

// Support for tests on a bus of their own: a temporary folder, a private bus daemon, and
// command-line clients run to the end while the caller's thread keeps serving its event loop.

// A folder under /tmp, removed with everything in it at the end.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// A bus daemon of the test's own, never the user's session bus. It listens on a socket in Dir,
// starts services from the activation files in ServiceDir, and gives them the environment Env
// (NAME=value entries, replacing the test's own).
class TPrivateBus {
public:
    TPrivateBus(const std::string& Dir, const std::string& ServiceDir,
                const std::map<std::string, std::string>& Env);
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    // The address clients connect to; empty when the daemon did not start.
    const std::string& Address() const { return FAddress; }

private:
    int FPid = -1;
    std::string FAddress;
};

struct TCommandResult {
    int ExitCode = -1; // -1 when it did not end in time or could not start
    QString Out;
    QString Err;
};

// Runs Program with Args and the environment Env (replacing the test's own) to its end, or
// kills it after Timeout. Meanwhile the calling thread carries out its posted events, so a
// client can call objects that live on it.
TCommandResult RunCommand(const QString& Program, const QStringList& Args,
                          const std::map<std::string, std::string>& Env,
                          std::chrono::milliseconds Timeout = std::chrono::seconds(60),
                          const QByteArray& Input = QByteArray());

// Runs the GLib bus client with Calls (see bus_client.py) against the bus at Address; the
// parsed list of results, one per call, or an empty list when the client failed (the reason
// is in Failure).
QJsonArray RunBusClient(const std::string& Address, const QJsonArray& Calls, QString& Failure,
                        const std::map<std::string, std::string>& Env = {});

// Waits until Condition holds or Timeout has passed, carrying out posted events meanwhile.
bool WaitServing(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout);

// The environment of the test process with Overrides applied.
std::map<std::string, std::string>
Environment(const std::map<std::string, std::string>& Overrides = {});
