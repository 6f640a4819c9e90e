#pragma once

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>
#include <map>
#include <string>

struct THttpAnswer {
    int Status = 0;
    std::string Body;
    std::map<std::string, std::string> Headers;
};

// One request on a fresh loopback connection.
inline THttpAnswer SendRequest(const std::string& Host, uint16_t Port, const std::string& Method,
                               const std::string& Uri, const std::string& Body = "",
                               const std::string& ContentType = "",
                               const std::map<std::string, std::string>& Headers = {}) {
    Poco::Net::HTTPClientSession session(Host, Port);
    session.setTimeout(Poco::Timespan(20, 0));
    Poco::Net::HTTPRequest request(Method, Uri, Poco::Net::HTTPMessage::HTTP_1_1);
    for (const auto& [name, value] : Headers) {
        request.set(name, value);
    }
    if (!ContentType.empty()) {
        request.setContentType(ContentType);
    }
    if (!Body.empty() || Method == "POST") {
        request.setContentLength(static_cast<std::streamsize>(Body.size()));
    }
    session.sendRequest(request) << Body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    THttpAnswer answer;
    answer.Status = response.getStatus();
    Poco::StreamCopier::copyToString(in, answer.Body);
    for (const auto& [name, value] : response) {
        answer.Headers[name] = value;
    }
    return answer;
}

// A port that is free on every interface at the moment of the call.
inline uint16_t FreePort() {
    Poco::Net::ServerSocket socket;
    socket.bind6(Poco::Net::SocketAddress("[::]:0"), false, false, false);
    return socket.address().port();
}
