#pragma once

#include <Poco/Net/IPAddress.h>
#include <string>

// A peer's address as the request handler sees it: IPv4 in dotted decimal (also for an
// IPv4-mapped IPv6 peer), IPv6 as eight groups of lower-case hexadecimal digits without leading
// zeros, separated by colons and never shortened ("0:0:0:0:0:0:0:1" for the loopback address).
std::string RemoteIPText(const Poco::Net::IPAddress& Address);
