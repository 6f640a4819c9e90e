#pragma once

#include "util/QVNameValueList.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The HTTP protocol of the pop endpoint, apart from any socket: a request in, an answer out.

struct TPopHttpRequest {
    std::string Method;
    // The peer's address as RemoteIPText writes it.
    std::string RemoteIP;
    // The raw query string (after "?", without a fragment).
    std::string Query;
    std::string ContentType;
    // Whether the request carries Access-Control-Request-Method (a browser's preflight).
    bool AccessControlRequestMethod = false;
    // Reads the body; called at most once, and only for a local POST with a form content type.
    std::function<std::string()> ReadBody;
};

struct TPopHttpResponse {
    int Status = 200;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
};

// Answers the endpoint's requests.
//
// GET, HEAD and POST go to IdHTTPServer1CommandGet. A preflight (OPTIONS with
// Access-Control-Request-Method) is answered 200 with the headers that let a page of any origin
// send a GET or a form POST, private-network access included. Every other method is answered 200
// without the handler. Answers 200 and 400 carry "Access-Control-Allow-Origin: *". An exception
// that escapes the handler becomes the answer 500 with its message.
class TPopRequestHandler {
public:
    using TProcessPopString = std::function<void(const std::string&)>;

    // ProcessPopString receives each non-empty popString of a local request; it may be called
    // from several threads at once.
    explicit TPopRequestHandler(TProcessPopString ProcessPopString);

    TPopHttpResponse HandleRequest(const TPopHttpRequest& Request) const;

    // The GET/HEAD/POST handler: refuses a non-loopback peer with 400 "18011" and a log entry;
    // otherwise answers 200 and processes a non-empty popString, or logs a request without
    // parameters.
    void IdHTTPServer1CommandGet(const TPopHttpRequest& Request, TPopHttpResponse& Response) const;

    static bool IsLocalAddress(const std::string& RemoteIP);

private:
    TProcessPopString FProcessPopString;
};

// The parameter list of a request: the form body (POST with the form content type only), then
// the query string, decoded in the content type's character set.
TNameValueList RequestParams(const TPopHttpRequest& Request);
