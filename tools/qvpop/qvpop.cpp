// qvpop: sends a pop to a running QVScreenPop endpoint, the way the agent's web client does.
//
//   qvpop --port N [--host H] [--get] [--chunks N] name=value ...
//   qvpop --port N [--host H] [--get] --terminate
//   qvpop --port N [--host H] [--get] --raw POPSTRING
//
// name=value arguments build the contact record in their order (an item holding ";" is quoted
// with "*"); createTime defaults to the current time and screenPopHash, unless given, is the key
// of createTime and contactId. The record is base64-encoded, cut into --chunks pop strings and
// sent as the form field popString (POST, the default) or as the query parameter (--get).
// Prints each pop string sent and each answer. Exit code: 0 when every answer was 200, 1 when an
// answer was not, 2 for bad arguments or a failed connection. --help and --version answer and
// exit with 0.

#include "app/QVProgramHelp.h"
#include "intake/QVContactRecord.h"
#include "intake/QVFormEncoding.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TOptions {
    std::string Host = "127.0.0.1";
    int Port = 0;
    bool Get = false;
    int Chunks = 1;
    bool Terminate = false;
    std::string Raw;
    std::vector<std::string> Items;
};

constexpr std::string_view Synopsis =
    "qvpop --port N [--host H] [--get] [--chunks N] name=value ...\n"
    "  or:  qvpop --port N [--host H] [--get] --terminate\n"
    "  or:  qvpop --port N [--host H] [--get] --raw POPSTRING\n";

constexpr std::string_view Description =
    "Sends a screen pop to a running QVScreenPop over its HTTP port, the way the agent's web\n"
    "client does.\n"
    "\n"
    "The name=value items build the contact record in their order (an item holding \";\" is\n"
    "quoted with \"*\"). createTime defaults to the current time and screenPopHash, unless given,\n"
    "is the key of createTime and contactId. The record is base64-encoded, cut into pop strings\n"
    "and sent as the form field popString. Prints each pop string sent and each answer.\n"
    "\n"
    "Options:\n"
    "  --port N         the helper's port (its ScreenPopPort setting), 1 to 65535; required\n"
    "  --host H         the host to send to (default 127.0.0.1); the helper answers loopback\n"
    "                   clients only\n"
    "  --get            send the pop string as a query parameter of a GET request instead of\n"
    "                   the form body of a POST request\n"
    "  --chunks N       cut the record into N pop strings (default 1)\n"
    "  --terminate      send the terminate command, which stops the helper\n"
    "  --raw POPSTRING  send POPSTRING as it is\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every answer was 200\n"
    "  1  an answer was not 200\n"
    "  2  the command line is wrong, or the connection failed\n";

constexpr TProgramHelp Help{"qvpop", Synopsis, Description};

// Names what is wrong with the command line, shows the forms it may take and ends the program.
[[noreturn]] void Usage(const std::string& Error) {
    std::cerr << Complaint(Help, Error);
    std::exit(2);
}

int ToInt(const std::string& Text, const char* Option) {
    try {
        size_t used = 0;
        int value = std::stoi(Text, &used);
        if (used == Text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    Usage(std::string("bad number for ") + Option + ": " + Text);
}

TOptions ParseArguments(int argc, char** argv) {
    TOptions options;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(arg + " needs a value");
            }
            return argv[++i];
        };
        if (AnswerHelpOrVersion(arg, Help)) {
            std::exit(0);
        } else if (arg == "--host") {
            options.Host = next();
        } else if (arg == "--port") {
            options.Port = ToInt(next(), "--port");
        } else if (arg == "--get") {
            options.Get = true;
        } else if (arg == "--chunks") {
            options.Chunks = ToInt(next(), "--chunks");
        } else if (arg == "--terminate") {
            options.Terminate = true;
        } else if (arg == "--raw") {
            options.Raw = next();
            raw = true;
        } else if (arg.rfind("--", 0) == 0) {
            Usage("unknown option " + arg);
        } else {
            options.Items.push_back(arg);
        }
    }
    if (options.Port < 1 || options.Port > 65535) {
        Usage("--port 1..65535 is required");
    }
    if (options.Chunks < 1) {
        Usage("--chunks must be at least 1");
    }
    if (static_cast<int>(options.Terminate) + static_cast<int>(raw) +
            static_cast<int>(!options.Items.empty()) !=
        1) {
        Usage("give name=value items, --terminate or --raw");
    }
    return options;
}

std::string CurrentTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::vector<std::string> PopStrings(const TOptions& Options) {
    if (Options.Terminate) {
        return {"terminate="};
    }
    if (!Options.Raw.empty()) {
        return {Options.Raw};
    }
    TNameValueList items(Options.Items);
    if (items.IndexOfName(QVContactRecord::CreateTime) < 0) {
        items.Add(std::string(QVContactRecord::CreateTime) + "=" + CurrentTime());
    }
    const std::string record = BuildContactRecord(items);
    std::cout << "record: " << Latin1ToUtf8(record) << "\n";
    return BuildPopStrings(record, Options.Chunks);
}

// Sends one pop string; true when the answer was 200.
bool Send(const TOptions& Options, const std::string& PopString) {
    const std::string field = "popString=" + FormEncode(PopString);
    Poco::Net::HTTPClientSession session(Options.Host, static_cast<Poco::UInt16>(Options.Port));
    session.setTimeout(Poco::Timespan(30, 0));
    Poco::Net::HTTPRequest request(Options.Get ? "GET" : "POST", Options.Get ? "/?" + field : "/",
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    if (!Options.Get) {
        request.setContentType("application/x-www-form-urlencoded");
        request.setContentLength(static_cast<std::streamsize>(field.size()));
    }
    std::cout << "> " << request.getMethod() << " popString=" << PopString << std::endl;
    session.sendRequest(request) << (Options.Get ? "" : field);
    Poco::Net::HTTPResponse response;
    std::string body;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
    std::cout << "< " << static_cast<int>(response.getStatus()) << " " << response.getReason()
              << (body.empty() ? "" : " " + body) << std::endl;
    return response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK;
}

} // namespace

int main(int argc, char** argv) {
    const TOptions options = ParseArguments(argc, argv);
    try {
        bool allOk = true;
        for (const auto& popString : PopStrings(options)) {
            allOk = Send(options, popString) && allOk;
        }
        return allOk ? 0 : 1;
    } catch (const Poco::Exception& e) {
        std::cerr << "qvpop: " << e.displayText() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "qvpop: " << e.what() << "\n";
    }
    return 2;
}
