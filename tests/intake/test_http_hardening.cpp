// The endpoint under hostile use, over real sockets: connections that never send a request or
// send it a byte at a time, requests from another local account, and the status lines of error
// answers.

#include "intake/HttpTestClient.h"
#include "intake/IntakeTestSupport.h"
#include "intake/QVHttpPopServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 10;
#else
constexpr int kSlowdown = 1;
#endif

// A plain TCP connection to 127.0.0.1:Port; -1 on failure.
int Connect(uint16_t Port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends Request on a fresh connection and reads until the server closes it or Timeout passes.
std::string Exchange(uint16_t Port, const std::string& Request,
                     std::chrono::milliseconds Timeout = 5s) {
    const int fd = Connect(Port);
    if (fd < 0) {
        return {};
    }
    ::send(fd, Request.data(), Request.size(), MSG_NOSIGNAL);
    timeval tv{static_cast<time_t>(Timeout.count() / 1000),
               static_cast<suseconds_t>(Timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

// Lets this process open as many descriptors as the system allows it.
void RaiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

class HttpHardeningTest : public ::testing::Test {
protected:
    void Start(TPopHttpServer::TLimits Limits = {}) {
        FServer = std::make_unique<TPopHttpServer>(
            [this](const std::string& Pop) {
                if (Pop == "slow") {
                    std::this_thread::sleep_for(2s);
                }
                ++FPops;
            },
            Limits);
        FServer->Start([this] { return FPort; });
        ASSERT_TRUE(FServer->Active());
    }
    void TearDown() override {
        if (FServer) {
            FServer->Stop();
        }
    }

    TRecordingLog FLog;
    const uint16_t FPort = FreePort();
    std::atomic<int> FPops{0};
    std::unique_ptr<TPopHttpServer> FServer;
};

// A thousand connections that never send a request and two hundred that send one a byte at a
// time hold up no pop: each is answered at once.
TEST_F(HttpHardeningTest, IdleAndSlowConnectionsStarveNoPop) {
    RaiseDescriptorLimit();
    Start();
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = Connect(FPort);
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    std::vector<int> slow;
    for (int i = 0; i < 200; ++i) {
        const int fd = Connect(FPort);
        ASSERT_GE(fd, 0);
        ::send(fd, "GET /?popString=never HTTP/1.1\r\nHo", 34, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    std::thread dripping([&] {
        for (int round = 0; round < 4; ++round) {
            std::this_thread::sleep_for(300ms);
            for (int fd : slow) {
                ::send(fd, "s", 1, MSG_NOSIGNAL);
            }
        }
    });
    Clock::duration slowest{};
    for (int i = 0; i < 100; ++i) {
        const auto start = Clock::now();
        const auto answer =
            SendRequest("127.0.0.1", FPort, "GET", "/?popString=p" + std::to_string(i));
        slowest = std::max(slowest, Clock::now() - start);
        ASSERT_EQ(answer.Status, 200) << "pop " << i;
    }
    dripping.join();
    EXPECT_LT(slowest, kSlowdown * 100ms);
    EXPECT_EQ(FPops.load(), 100);
    for (int fd : idle) {
        ::close(fd);
    }
    for (int fd : slow) {
        ::close(fd);
    }
}

// A request head that does not arrive in time, a kept-alive connection left idle and a body
// that trickles are each closed by the server.
TEST_F(HttpHardeningTest, DeadlinesCloseConnectionsThatDoNotFinish) {
    TPopHttpServer::TLimits limits;
    limits.HeadDeadline = 300ms;
    limits.IdleLimit = 600ms;
    limits.BodyDeadline = 300ms;
    Start(limits);
    const struct {
        const char* Name;
        std::string Request;
        bool Answered;
    } cases[] = {
        {"no request at all", "", false},
        {"half a head", "GET /?popString=x HTTP/1.1\r\nHost: local", false},
        {"a form body that never ends",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 100\r\n\r\npopString=",
         false},
        {"an answered request, then nothing", "GET /?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         true},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        const std::string answer = Exchange(FPort, c.Request, 5s);
        const auto took = Clock::now() - start;
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0, c.Answered) << c.Name << answer;
        EXPECT_LT(took, 3s) << c.Name << ": the server closed the connection";
    }
    EXPECT_EQ(FPops.load(), 0);
}

// Over the limits, the oldest connections that wait for a request give way to new ones, while a
// connection whose request is being carried out is never cut.
TEST_F(HttpHardeningTest, NewConnectionsOverTheLimitsReplaceTheOldestWaitingOnes) {
    TPopHttpServer::TLimits limits;
    limits.MaxConnections = 8;
    limits.MaxConnectionsPerAccount = 6;
    Start(limits);
    std::thread busy(
        [&] { EXPECT_EQ(SendRequest("127.0.0.1", FPort, "GET", "/?popString=slow").Status, 200); });
    std::this_thread::sleep_for(200ms);
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(Connect(FPort));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SendRequest("127.0.0.1", FPort, "GET", "/?popString=p").Status, 200);
    }
    busy.join();
    EXPECT_EQ(FPops.load(), 6);
    // The oldest idle connections were closed by the server: reading them gives end of file.
    char byte;
    EXPECT_EQ(::recv(idle.front(), &byte, 1, 0), 0);
    for (int fd : idle) {
        ::close(fd);
    }
}

TEST_F(HttpHardeningTest, ErrorStatusLinesCarryTheirReasonPhrase) {
    Start();
    const std::string tooLarge = Exchange(
        FPort, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-"
               "urlencoded\r\nContent-Length: 99999999\r\n\r\n");
    EXPECT_EQ(tooLarge.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << tooLarge;
    const std::string badHost =
        Exchange(FPort, "GET /?popString=x HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(badHost.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << badHost;
    EXPECT_EQ(FPops.load(), 0);
}

// The account the test creates to stand for another local user: made once when the test runs
// as root (the test machines do), left in place for the next run.
std::optional<passwd> OtherAccount() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    if (!::getpwnam("qvsp-other")) {
        std::system("useradd --system --no-create-home --shell /usr/sbin/nologin qvsp-other "
                    ">/dev/null 2>&1");
    }
    const passwd* entry = ::getpwnam("qvsp-other");
    return entry ? std::optional<passwd>(*entry) : std::nullopt;
}

// Sends Request as the account Uid from a child process; the answer's first line.
std::string StatusLineAs(const passwd& Account, uint16_t Port, const std::string& Request) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(Account.pw_gid) != 0 || ::setuid(Account.pw_uid) != 0) {
            ::_exit(3);
        }
        const std::string answer = Exchange(Port, Request);
        const std::string line = answer.substr(0, answer.find("\r\n"));
        const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
        const std::string report = line + "|" + body;
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0;) {
        report.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

// Pops, preflights and the terminate command from another local account are refused with 18011
// and a log entry naming the account; nothing reaches the processing.
TEST_F(HttpHardeningTest, AnotherAccountIsRefused) {
    const auto other = OtherAccount();
    if (!other) {
        GTEST_SKIP() << "needs root to act as a second local account";
    }
    Start();
    const std::string requests[] = {
        "GET /?popString=seqNo%3D0 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        "GET /?popString=terminate%3D HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        "OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccess-Control-Request-Method: POST\r\n"
        "Connection: close\r\n\r\n",
    };
    for (const auto& request : requests) {
        EXPECT_EQ(StatusLineAs(*other, FPort, request), "HTTP/1.1 400 Bad Request|18011");
    }
    EXPECT_EQ(FPops.load(), 0);
    const auto entries = FLog.Entries();
    ASSERT_EQ(entries.size(), 4u); // the start line and three refusals
    EXPECT_EQ(entries[1], "E Pop was initiaded from other than localhost: 127.0.0.1 by another "
                          "account, qvsp-other (uid " +
                              std::to_string(other->pw_uid) + ") (18011)");
    // This account's own request still passes.
    EXPECT_EQ(SendRequest("127.0.0.1", FPort, "GET", "/?popString=mine").Status, 200);
    EXPECT_EQ(FPops.load(), 1);
}

} // namespace
