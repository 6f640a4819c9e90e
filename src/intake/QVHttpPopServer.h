#pragma once

#include "intake/QVPopRequestHandler.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Poco {
class ThreadPool;
namespace Net {
class HTTPServer;
}
} // namespace Poco

// The pop endpoint's HTTP server: one port on every IPv4 and IPv6 interface (IPv4 only where the
// system has no IPv6), each connection served on its own thread of a pool large enough that
// requests blocked for seconds (a terminate command waits up to ten) do not hold up others.
//
// Owned by the console window, and used from its thread only: Start once at creation, Stop
// before whatever the request handler calls (the pop-string processing, the dispatcher) is
// destroyed. Stop returns after the last request in progress has finished.
class TPopHttpServer {
public:
    explicit TPopHttpServer(TPopRequestHandler::TProcessPopString ProcessPopString);
    ~TPopHttpServer();
    TPopHttpServer(const TPopHttpServer&) = delete;
    TPopHttpServer& operator=(const TPopHttpServer&) = delete;

    // The start step of the window's creation: reads the port with ReadPort and starts listening,
    // logging "Http server started. listening on port: " and the port; logs error 18014 for
    // port 0; logs "Http server could not be started [", the error and "]" when reading the port
    // or listening fails (also for a port outside 1..65535). Never raises.
    void Start(const std::function<int32_t()>& ReadPort);
    // Stops listening, closes the connections and waits for requests in progress.
    void Stop();

    bool Active() const { return FServer != nullptr; }
    // The port listened on; 0 while stopped.
    uint16_t Port() const { return FPort; }

    // The largest request body read; a longer one is answered 500.
    static constexpr size_t MaxBodySize = 1 << 20;

private:
    void Listen(int32_t Port);

    TPopRequestHandler FHandler;
    std::unique_ptr<Poco::ThreadPool> FThreadPool;
    std::unique_ptr<Poco::Net::HTTPServer> FServer;
    uint16_t FPort = 0;
};
