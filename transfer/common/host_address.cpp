/*
 * Builds the name of the sending computer as host name, a dash, then the first IPv4 address of an
 * interface that is up and not loopback, found by walking the getifaddrs list.
 */
#include "host_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace transfer {

namespace {

std::string firstIpv4Address() {
    ifaddrs* list = nullptr;
    std::string address = "127.0.0.1";
    // When the interface list cannot be read, the loopback default stands.
    if (getifaddrs(&list) != 0)
        return address;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            address = text;
            break;
        }
    }
    freeifaddrs(list);
    return address;
}

} // namespace

std::string hostAddress() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
    return std::string(name) + "-" + firstIpv4Address();
}

} // namespace transfer
