#pragma once

#include "registry/TempHives.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

// Starting the real qvscreenpop in a folder of its own, for end-to-end tests.

namespace E2E {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A started program (qvscreenpop unless told otherwise) with its own environment; its standard
// error goes to a file. Killed at the end of the test if still running.
class TProgram {
public:
    TProgram(const std::vector<std::string>& Env, const std::vector<std::string>& Args,
             const std::string& StdErrFile, const char* Executable = QVSP_EXECUTABLE) {
        std::vector<char*> argv{const_cast<char*>(Executable)};
        for (const auto& arg : Args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& var : Env) {
            envp.push_back(const_cast<char*>(var.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, StdErrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&FPid, Executable, &actions, nullptr, argv.data(), envp.data()) != 0) {
            FPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TProgram() {
        if (FPid > 0 && !FExit) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return FPid; }

    // The exit status once the process has ended within Timeout; nothing while it runs.
    std::optional<int> WaitExit(std::chrono::milliseconds Timeout) {
        const auto end = std::chrono::steady_clock::now() + Timeout;
        while (!FExit && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return FExit;
    }

    void Kill(int Signal) {
        ::kill(FPid, Signal);
        WaitExit(10s);
    }

private:
    pid_t FPid = -1;
    std::optional<int> FExit;
};

inline std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether process Pid holds an flock on the file Path, as /proc/locks lists it; looking does not
// touch the lock.
inline bool HoldsFlock(pid_t Pid, const std::string& Path) {
    struct stat info {};
    if (::stat(Path.c_str(), &info) != 0) {
        return false;
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    const std::string pid = " " + std::to_string(Pid) + " ";
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") != std::string::npos && line.find(pid) != std::string::npos &&
            line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

inline bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (Condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return Condition();
}

// Resident memory of process Pid in kB, from /proc; -1 when it cannot be read.
inline long ResidentKb(pid_t Pid) {
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A folder with the configuration, runtime folder and home of the program, so the user's real
// settings are never touched; removed with the object.
class TProgramFolder {
public:
    TProgramFolder() {
        char pattern[] = "/tmp/qvsp-e2e-XXXXXX";
        FRoot = mkdtemp(pattern);
        fs::create_directories(FRoot + "/config/QVScreenPop");
        fs::create_directories(FRoot + "/xdg");
        fs::create_directories(FRoot + "/runtime");
        fs::permissions(FRoot + "/runtime", fs::perms::owner_all);
    }
    ~TProgramFolder() { fs::remove_all(FRoot); }
    TProgramFolder(const TProgramFolder&) = delete;
    TProgramFolder& operator=(const TProgramFolder&) = delete;

    const std::string& Root() const { return FRoot; }

    // Replaces the user's settings with the hive text Hive.
    void WriteUserHive(const std::string& Hive) const {
        std::ofstream(FRoot + "/config/QVScreenPop/user.reg") << Hive;
    }

    std::vector<std::string> Env() const {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + FRoot + "/config",
                                     "XDG_CONFIG_DIRS=" + FRoot + "/xdg",
                                     "XDG_RUNTIME_DIR=" + FRoot + "/runtime",
                                     "QT_QPA_PLATFORM=offscreen",
                                     "HOME=" + FRoot,
                                     "LANG=C.UTF-8"};
        // The sanitizers' settings of a sanitizer build reach the program as well.
        for (char** var = environ; *var != nullptr; ++var) {
            const std::string text = *var;
            if (text.find("SAN_OPTIONS=") != std::string::npos || text.rfind("PATH=", 0) == 0) {
                env.push_back(text);
            }
        }
        return env;
    }

    std::string LockFile() const { return FRoot + "/runtime/QVScreenPopMutex"; }
    std::string ErrFile(const std::string& Name) const { return FRoot + "/" + Name + ".err"; }

    // Starts the first instance with Args; null when it does not hold the lock within 20 s.
    std::unique_ptr<TProgram> StartFirst(const std::string& Name,
                                         const std::vector<std::string>& Args = {}) const {
        auto first = std::make_unique<TProgram>(Env(), Args, ErrFile(Name));
        if (!WaitUntil([&] { return HoldsFlock(first->Pid(), LockFile()); }, 20s)) {
            return nullptr;
        }
        return first;
    }

private:
    std::string FRoot;
};

} // namespace E2E
