#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A loopback HTTP server for tests that records each request exactly as it arrived (request
// line, headers and body, bytes unchanged) and answers 200 with an empty body.
class THttpRecorder {
public:
    THttpRecorder() {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(FListen, 8) != 0) {
            throw std::runtime_error("recorder: cannot listen");
        }
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~THttpRecorder() {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }

    int Port() const { return FPort; }

    std::vector<std::string> Requests() const {
        std::lock_guard lock(FLock);
        return FRequests;
    }

    // Waits until Count requests have arrived or Timeout has passed.
    bool WaitForRequests(size_t Count, std::chrono::milliseconds Timeout) const {
        const auto end = std::chrono::steady_clock::now() + Timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (Requests().size() >= Count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Requests().size() >= Count;
    }

private:
    void Serve() {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::string request = ReadRequest(fd);
            {
                std::lock_guard lock(FLock);
                FRequests.push_back(request);
            }
            const char answer[] =
                "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::write(fd, answer, sizeof answer - 1);
            ::close(fd);
        }
    }

    // Reads the head up to the blank line, then as many body bytes as Content-Length says.
    std::string ReadRequest(int fd) {
        std::string data;
        char buffer[4096];
        size_t bodyStart = std::string::npos;
        size_t length = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (bodyStart != std::string::npos && data.size() >= bodyStart + length) {
                break;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            data.append(buffer, size_t(n));
            if (bodyStart == std::string::npos) {
                auto head = data.find("\r\n\r\n");
                if (head != std::string::npos) {
                    bodyStart = head + 4;
                    auto pos = data.find("Content-Length: ");
                    if (pos != std::string::npos && pos < head) {
                        length = std::stoul(data.substr(pos + 16));
                    }
                }
            }
        }
        return data;
    }

    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    mutable std::mutex FLock;
    std::vector<std::string> FRequests;
};
