#include "e2e/HttpRecorder.h"
#include "registry/TempHives.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A started qvscreenpop with its own environment; its standard error goes to a file. Killed at
// the end of the test if still running.
class TProgram {
public:
    TProgram(const std::vector<std::string>& Env, const std::vector<std::string>& Args,
             const std::string& StdErrFile) {
        std::vector<char*> argv{const_cast<char*>(QVSP_EXECUTABLE)};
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
        if (posix_spawn(&FPid, QVSP_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) != 0) {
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

std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether process Pid holds an flock on the file Path, as /proc/locks lists it; looking does not
// touch the lock.
bool HoldsFlock(pid_t Pid, const std::string& Path) {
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

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (Condition()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return Condition();
}

class StartupE2E : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvsp-e2e-XXXXXX";
        FRoot = mkdtemp(pattern);
        fs::create_directories(FRoot + "/config/QVScreenPop");
        fs::create_directories(FRoot + "/xdg");
        fs::create_directories(FRoot + "/runtime");
        fs::permissions(FRoot + "/runtime", fs::perms::owner_all);
        WritePort(FRecorder.Port());
    }
    void TearDown() override { fs::remove_all(FRoot); }

    void WritePort(int Port) {
        std::ofstream(FRoot + "/config/QVScreenPop/user.reg") << UserHiveWithPort(Port);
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

    // Starts the first instance and waits until it holds the lock.
    std::unique_ptr<TProgram> StartFirst(const std::string& Name) {
        auto first = std::make_unique<TProgram>(Env(), std::vector<std::string>{}, ErrFile(Name));
        EXPECT_TRUE(WaitUntil([&] { return HoldsFlock(first->Pid(), LockFile()); }, 20s))
            << ReadFile(ErrFile(Name));
        return first;
    }

    std::string FRoot;
    THttpRecorder FRecorder;
};

TEST_F(StartupE2E, SecondProcessForwardsItsPopAndEndsAtOnce) {
    auto first = StartFirst("first");

    TProgram second(Env(), {"vorlaovexagentpop:seqNo=1;complete=1;data=a b"}, ErrFile("second"));
    EXPECT_EQ(second.WaitExit(20s), 0);
    ASSERT_TRUE(FRecorder.WaitForRequests(1, 5s));
    const std::string request = FRecorder.Requests().front();
    const std::string body = "popString=seqNo%3D1%3Bcomplete%3D1%3Bdata%3Da+b";
    EXPECT_EQ(request.rfind("POST / HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(FRecorder.Port()) + "\r\n"),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos)
        << request;
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);

    // The first keeps running and keeps the lock.
    EXPECT_FALSE(first->WaitExit(200ms).has_value());
    EXPECT_TRUE(HoldsFlock(first->Pid(), LockFile()));

    // It said once that there is no notification area under the offscreen platform.
    const std::string err = ReadFile(ErrFile("first"));
    const std::string notice = "has no notification area";
    ASSERT_NE(err.find(notice), std::string::npos) << err;
    EXPECT_EQ(err.find(notice, err.find(notice) + 1), std::string::npos) << err;
}

TEST_F(StartupE2E, ForwardingProcessReportsBadArgumentsAndForwardsNothing) {
    auto first = StartFirst("first");
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"VorlaOvexAgentPop:seqNo=1"},
         "Quorvel Screenpop was called with invalid parameters: VorlaOvexAgentPop:seqNo=1 (18012)"},
        {{"vorlaovexagentpop:a", "b"},
         "Quorvel Screenpop was called with invalid parameters (18013)"},
        {{"vorlaovexagentpop:"}, ""},
        {{}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "case" + std::to_string(n++);
        TProgram second(Env(), c.Args, ErrFile(name));
        EXPECT_EQ(second.WaitExit(20s), 0) << name;
        const std::string err = ReadFile(ErrFile(name));
        if (c.Err.empty()) {
            EXPECT_EQ(err, "") << name;
        } else {
            EXPECT_NE(err.find(c.Err), std::string::npos) << name << ": " << err;
        }
    }
    EXPECT_TRUE(FRecorder.Requests().empty());
    EXPECT_FALSE(first->WaitExit(10ms).has_value());
}

TEST_F(StartupE2E, ForwardingToNoListenerStillEndsWithZero) {
    auto first = StartFirst("first");
    for (int port : {0, 1}) {
        WritePort(port);
        TProgram second(Env(), {"vorlaovexagentpop:x=1"}, ErrFile("second"));
        EXPECT_EQ(second.WaitExit(20s), 0) << port;
        EXPECT_EQ(ReadFile(ErrFile("second")), "") << port;
    }
}

TEST_F(StartupE2E, CrashOfTheFirstInstanceFreesTheLock) {
    auto first = StartFirst("first");
    first->Kill(SIGKILL);
    EXPECT_FALSE(HoldsFlock(first->Pid(), LockFile()));

    // The next start is a first instance again: it takes the lock and keeps running.
    TProgram next(Env(), {"vorlaovexagentpop:seqNo=1"}, ErrFile("next"));
    EXPECT_TRUE(WaitUntil([&] { return HoldsFlock(next.Pid(), LockFile()); }, 20s))
        << ReadFile(ErrFile("next"));
    EXPECT_FALSE(next.WaitExit(300ms).has_value());
    // Its own command-line pop is not forwarded anywhere.
    EXPECT_TRUE(FRecorder.Requests().empty());
}

} // namespace
