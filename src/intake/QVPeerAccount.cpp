#include "intake/QVPeerAccount.h"

#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One end of a connection: family, address bytes in network order, port in host order.
struct TEnd {
    int Family = AF_UNSPEC;
    std::array<uint8_t, 16> Address{};
    uint16_t Port = 0;
};

std::optional<TEnd> EndOf(const sockaddr_storage& Address) {
    TEnd end;
    end.Family = Address.ss_family;
    if (Address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(Address);
        std::memcpy(end.Address.data(), &in.sin_addr, 4);
        end.Port = ntohs(in.sin_port);
    } else if (Address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(Address);
        std::memcpy(end.Address.data(), &in6.sin6_addr, 16);
        end.Port = ntohs(in6.sin6_port);
    } else {
        return std::nullopt;
    }
    return end;
}

// Closes a descriptor when it goes out of scope.
struct TFd {
    int Fd;
    ~TFd() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
};

// The exact lookup of one socket by its four-tuple through NETLINK_SOCK_DIAG.
std::optional<uid_t> LookUpByNetlink(const TEnd& Client, const TEnd& Server) {
    TFd sock{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (sock.Fd < 0) {
        return std::nullopt;
    }
    timeval timeout{1, 0};
    ::setsockopt(sock.Fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    struct {
        nlmsghdr Header;
        inet_diag_req_v2 Request;
    } message{};
    message.Header.nlmsg_len = sizeof(message);
    message.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.Header.nlmsg_flags = NLM_F_REQUEST;
    message.Header.nlmsg_seq = 1;
    message.Request.sdiag_family = static_cast<uint8_t>(Client.Family);
    message.Request.sdiag_protocol = IPPROTO_TCP;
    message.Request.idiag_states = ~0u;
    // The client's socket: its source is the client's end, its destination ours.
    message.Request.id.idiag_sport = htons(Client.Port);
    message.Request.id.idiag_dport = htons(Server.Port);
    std::memcpy(message.Request.id.idiag_src, Client.Address.data(), 16);
    std::memcpy(message.Request.id.idiag_dst, Server.Address.data(), 16);
    message.Request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.Request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(sock.Fd, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof(kernel)) < 0) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t length = ::recv(sock.Fd, buffer, sizeof(buffer), 0);
    if (length <= 0) {
        return std::nullopt;
    }
    auto remaining = static_cast<unsigned>(length);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
        if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            return diag->idiag_uid;
        }
        if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_type == NLMSG_DONE) {
            break;
        }
    }
    return std::nullopt;
}

// An address as /proc/net/tcp writes it: each 32-bit word of the network-order bytes printed
// as the machine reads it, in upper-case hexadecimal, then ":" and the port.
std::string ProcText(const TEnd& End) {
    const size_t words = End.Family == AF_INET ? 1 : 4;
    std::string text;
    for (size_t i = 0; i < words; ++i) {
        uint32_t word;
        std::memcpy(&word, End.Address.data() + 4 * i, 4);
        char part[9];
        std::snprintf(part, sizeof(part), "%08X", word);
        text += part;
    }
    char port[6];
    std::snprintf(port, sizeof(port), "%04X", End.Port);
    return text + ":" + port;
}

std::optional<uid_t> LookUpInProc(const TEnd& Client, const TEnd& Server) {
    std::ifstream table(Client.Family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    const std::string local = ProcText(Client);
    const std::string remote = ProcText(Server);
    std::string line;
    std::getline(table, line); // the column titles
    while (std::getline(table, line)) {
        char slot[16], localText[64], remoteText[64], state[8], queues[40], timer[40], retr[16];
        unsigned long uid = 0;
        if (std::sscanf(line.c_str(), "%15s %63s %63s %7s %39s %39s %15s %lu", slot, localText,
                        remoteText, state, queues, timer, retr, &uid) == 8 &&
            local == localText && remote == remoteText) {
            return static_cast<uid_t>(uid);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> LocalPeerUid(const sockaddr_storage& Local, const sockaddr_storage& Peer) {
    const std::optional<TEnd> server = EndOf(Local);
    const std::optional<TEnd> client = EndOf(Peer);
    if (!server || !client || server->Family != client->Family) {
        return std::nullopt;
    }
    if (auto uid = LookUpByNetlink(*client, *server)) {
        return uid;
    }
    return LookUpInProc(*client, *server);
}

std::string AccountText(uid_t Uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(Uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return std::string(found->pw_name) + " (uid " + std::to_string(Uid) + ")";
    }
    return "uid " + std::to_string(Uid);
}
