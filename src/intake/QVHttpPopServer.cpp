#include "intake/QVHttpPopServer.h"

#include "intake/QVRemoteAddress.h"
#include "log/QVErrorNumbers.h"
#include "log/QVLog.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/ThreadPool.h>
#include <istream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Connection threads: enough for a browser's parallel connections, a few blocked terminate
// commands and a load test's fifty connections at once.
constexpr int MaxThreads = 64;
constexpr int MaxQueuedConnections = 256;

bool SystemHasIPv6() {
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::string ReadBodyAtMost(std::istream& Stream, size_t Limit) {
    std::string body;
    char buffer[8192];
    while (Stream.read(buffer, sizeof(buffer)) || Stream.gcount() > 0) {
        body.append(buffer, static_cast<size_t>(Stream.gcount()));
        if (body.size() > Limit) {
            throw std::length_error("Request body too large");
        }
    }
    return body;
}

std::string QueryOf(const std::string& Uri) {
    auto question = Uri.find('?');
    if (question == std::string::npos) {
        return {};
    }
    auto hash = Uri.find('#', question);
    return Uri.substr(question + 1,
                      hash == std::string::npos ? std::string::npos : hash - question - 1);
}

class TRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit TRequestHandler(const TPopRequestHandler& Handler)
        : FHandler(Handler) {}

    void handleRequest(Poco::Net::HTTPServerRequest& Request,
                       Poco::Net::HTTPServerResponse& Response) override {
        TPopHttpRequest request;
        request.Method = Request.getMethod();
        request.RemoteIP = RemoteIPText(Request.clientAddress().host());
        request.Query = QueryOf(Request.getURI());
        request.ContentType = Request.get("Content-Type", "");
        request.AccessControlRequestMethod = Request.has("Access-Control-Request-Method");
        bool bodyRead = false;
        request.ReadBody = [&] {
            bodyRead = true;
            return ReadBodyAtMost(Request.stream(), TPopHttpServer::MaxBodySize);
        };

        const TPopHttpResponse answer = FHandler.HandleRequest(request);

        // A body left unread would be taken for the next request on the connection.
        bool hasBody = Request.getChunkedTransferEncoding() ||
                       (Request.hasContentLength() && Request.getContentLength64() > 0);
        if (hasBody && !bodyRead) {
            Response.setKeepAlive(false);
        }
        Response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.Status));
        for (const auto& [name, value] : answer.Headers) {
            Response.set(name, value);
        }
        if (!answer.Body.empty()) {
            Response.setContentType("text/plain; charset=utf-8");
        }
        Response.sendBuffer(answer.Body.data(), answer.Body.size());
    }

private:
    const TPopRequestHandler& FHandler;
};

class THandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit THandlerFactory(const TPopRequestHandler& Handler)
        : FHandler(Handler) {}

    Poco::Net::HTTPRequestHandler*
    createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new TRequestHandler(FHandler);
    }

private:
    const TPopRequestHandler& FHandler;
};

} // namespace

TPopHttpServer::TPopHttpServer(TPopRequestHandler::TProcessPopString ProcessPopString)
    : FHandler(std::move(ProcessPopString)) {}

TPopHttpServer::~TPopHttpServer() {
    Stop();
}

void TPopHttpServer::Start(const std::function<int32_t()>& ReadPort) {
    try {
        const int32_t port = ReadPort();
        if (port == 0) {
            QVLog::LogError(QVErrors::TextNoScreenPopPort, QVErrors::NoScreenPopPort);
            return;
        }
        Listen(port);
        QVLog::LogStr("Http server started. listening on port: " + std::to_string(port));
    } catch (const Poco::Exception& e) {
        QVLog::LogStr("Http server could not be started [" + e.displayText() + "]");
    } catch (const std::exception& e) {
        QVLog::LogStr(std::string("Http server could not be started [") + e.what() + "]");
    }
}

void TPopHttpServer::Listen(int32_t Port) {
    if (Port < 1 || Port > 65535) {
        throw std::out_of_range("Invalid port number " + std::to_string(Port));
    }
    const auto port = static_cast<Poco::UInt16>(Port);
    Poco::Net::ServerSocket socket;
    if (SystemHasIPv6()) {
        socket.bind6(Poco::Net::SocketAddress(
                         Poco::Net::IPAddress::wildcard(Poco::Net::IPAddress::IPv6), port),
                     /*reuseAddress=*/true, /*reusePort=*/false, /*ipV6Only=*/false);
    } else {
        socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), port), /*reuseAddress=*/true,
                    /*reusePort=*/false);
    }
    socket.listen();

    auto params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(MaxThreads);
    params->setMaxQueued(MaxQueuedConnections);
    params->setKeepAlive(true);
    auto pool = std::make_unique<Poco::ThreadPool>(2, MaxThreads);
    auto server = std::make_unique<Poco::Net::HTTPServer>(new THandlerFactory(FHandler), *pool,
                                                          socket, params);
    server->start();
    FThreadPool = std::move(pool);
    FServer = std::move(server);
    FPort = port;
}

void TPopHttpServer::Stop() {
    if (!FServer) {
        return;
    }
    FServer->stopAll(true);
    FThreadPool->joinAll();
    FServer.reset();
    FThreadPool.reset();
    FPort = 0;
}
