#pragma once

#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>

// The local account behind the other end of a TCP connection on this machine, found in the
// kernel's socket table by the connection's two addresses: first through the socket-diagnostics
// netlink interface, else in /proc/net/tcp and /proc/net/tcp6.

// The owner of the socket whose local address is Peer and whose remote address is Local, as
// seen from the accepting side (Local: our end, Peer: the client's end). Empty when no such
// socket is found (the client has gone, or the peer is on another machine).
std::optional<uid_t> LocalPeerUid(const sockaddr_storage& Local, const sockaddr_storage& Peer);

// "name (uid N)", or "uid N" for an account without a name.
std::string AccountText(uid_t Uid);
