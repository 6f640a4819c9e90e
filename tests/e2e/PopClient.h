#pragma once

#include "e2e/ProgramUnderTest.h"
#include "intake/HttpTestClient.h"
#include "intake/QVContactRecord.h"
#include "intake/QVFormEncoding.h"

#include <algorithm>

// Sending pops to the started program's endpoint, as the agent's web client does.

namespace E2E {

// The pop strings of a record of "name=value" Items (the key appended unless Items has one).
inline std::vector<std::string> PopStrings(const std::vector<std::string>& Items, int Chunks = 1) {
    return BuildPopStrings(BuildContactRecord(TNameValueList(Items)), Chunks);
}

// Posts one pop string as the form field popString; the answer's status.
inline int PostPopString(uint16_t Port, const std::string& PopString) {
    return SendRequest("127.0.0.1", Port, "POST", "/", "popString=" + FormEncode(PopString),
                       "application/x-www-form-urlencoded")
        .Status;
}

// Waits up to 20 s until the endpoint on Port answers (a request without a pop string is
// answered 200 and only logged).
inline bool WaitEndpoint(uint16_t Port) {
    return WaitUntil(
        [&] {
            try {
                return SendRequest("127.0.0.1", Port, "GET", "/").Status == 200;
            } catch (const std::exception&) {
                return false;
            }
        },
        20s);
}

// The number of lines in the file Path.
inline size_t LineCount(const std::string& Path) {
    const std::string text = ReadFile(Path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace E2E
