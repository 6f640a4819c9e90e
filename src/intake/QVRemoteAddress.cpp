#include "intake/QVRemoteAddress.h"

#include <cstdio>
#include <cstring>
#include <netinet/in.h>

std::string RemoteIPText(const Poco::Net::IPAddress& Address) {
    if (Address.family() == Poco::Net::IPAddress::IPv4) {
        return Address.toString();
    }
    unsigned char bytes[16];
    std::memcpy(bytes, Address.addr(), sizeof(bytes));
    if (Address.isIPv4Mapped()) {
        char text[16];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", bytes[12], bytes[13], bytes[14],
                      bytes[15]);
        return text;
    }
    std::string text;
    for (int group = 0; group < 8; ++group) {
        char part[6];
        std::snprintf(part, sizeof(part), "%x", (bytes[2 * group] << 8) | bytes[2 * group + 1]);
        if (group > 0) {
            text += ':';
        }
        text += part;
    }
    return text;
}
