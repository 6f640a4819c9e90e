#include "intake/QVPopRequestHandler.h"

#include "intake/QVFormEncoding.h"
#include "log/QVErrorNumbers.h"
#include "log/QVLog.h"
#include "log/QVMessageTexts.h"

#include <Poco/Exception.h>
#include <Poco/Net/MediaType.h>
#include <exception>

namespace {

const std::pair<std::string, std::string> AllowAnyOrigin{"Access-Control-Allow-Origin", "*"};

bool IsRequestHandlerMethod(const std::string& Method) {
    return Method == "GET" || Method == "HEAD" || Method == "POST";
}

TPopHttpResponse PreflightAnswer() {
    TPopHttpResponse response;
    response.Headers = {AllowAnyOrigin,
                        {"Access-Control-Allow-Methods", "GET, HEAD, POST"},
                        {"Access-Control-Allow-Headers", "Content-Type"},
                        {"Access-Control-Allow-Private-Network", "true"},
                        {"Access-Control-Max-Age", "600"}};
    return response;
}

} // namespace

TNameValueList RequestParams(const TPopHttpRequest& Request) {
    std::string charset;
    bool form = false;
    if (!Request.ContentType.empty()) {
        try {
            Poco::Net::MediaType type(Request.ContentType);
            form = type.matches("application", "x-www-form-urlencoded");
            charset = type.hasParameter("charset") ? type.getParameter("charset") : std::string();
        } catch (const Poco::Exception&) {
            // A content type that does not parse declares neither a form nor a character set.
        }
    }
    std::string body;
    if (form && Request.Method == "POST" && Request.ReadBody) {
        body = Request.ReadBody();
    }
    return ParseRequestParams(body, Request.Query, charset);
}

TPopRequestHandler::TPopRequestHandler(TProcessPopString ProcessPopString)
    : FProcessPopString(std::move(ProcessPopString)) {}

bool TPopRequestHandler::IsLocalAddress(const std::string& RemoteIP) {
    return RemoteIP == "127.0.0.1" || RemoteIP == "0:0:0:0:0:0:0:1";
}

void TPopRequestHandler::IdHTTPServer1CommandGet(const TPopHttpRequest& Request,
                                                 TPopHttpResponse& Response) const {
    if (!IsLocalAddress(Request.RemoteIP)) {
        Response.Status = 400;
        Response.Body = "18011";
        QVLog::LogError(std::string(MessageTexts().NotLocal) + ": " + Request.RemoteIP,
                        QVErrors::NotLocal);
        return;
    }
    Response.Status = 200;
    const TNameValueList params = RequestParams(Request);
    if (params.Count() == 0) {
        QVLog::LogStr("Received HttpRequest without parameters");
        return;
    }
    const std::string popString = params.Values("popString");
    if (!popString.empty()) {
        FProcessPopString(popString);
    }
}

TPopHttpResponse TPopRequestHandler::HandleRequest(const TPopHttpRequest& Request) const {
    TPopHttpResponse response;
    if (Request.Method == "OPTIONS" && Request.AccessControlRequestMethod) {
        return PreflightAnswer();
    }
    if (IsRequestHandlerMethod(Request.Method)) {
        try {
            IdHTTPServer1CommandGet(Request, response);
        } catch (const Poco::Exception& e) {
            return TPopHttpResponse{500, e.displayText(), {}};
        } catch (const std::exception& e) {
            return TPopHttpResponse{500, e.what(), {}};
        }
    }
    if (response.Status == 200 || response.Status == 400) {
        response.Headers.push_back(AllowAnyOrigin);
    }
    return response;
}
