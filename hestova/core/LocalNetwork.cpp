/*
 * Reads this computer's IPv4 address, host name and interface hardware address, and derives a
 * terminal identity from them. The identity is the host name when only loopback was found, the MAC
 * text when it was read, and an error code otherwise.
 */
#include "LocalNetwork.h"

#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

namespace hestova {
namespace {

QString hostName() {
    char name[256] = {};
    // One byte is held back so the name stays zero-terminated even if gethostname truncates it.
    gethostname(name, sizeof name - 1);
    return QString::fromLocal8Bit(name);
}

// The hardware address from sysfs, upper case, or the error number.
void readMac(const QString& interfaceName, LocalNetwork& network) {
    QFile file("/sys/class/net/" + interfaceName + "/address");
    if (!file.open(QIODevice::ReadOnly)) {
        network.macError = ENODEV;
        return;
    }
    const QString mac = QString::fromLatin1(file.readAll()).trimmed().toUpper();
    // Six hex pairs joined by five colons make 17 characters; any other length is reported as
    // EINVAL.
    if (mac.size() != 17) {
        network.macError = EINVAL;
        return;
    }
    network.macAddress = mac;
}

} // namespace

LocalNetwork readLocalNetwork() {
    // Loopback, with no MAC error, is what is returned when getifaddrs fails or no interface
    // matches.
    LocalNetwork network{"127.0.0.1", hostName(), {}, 0};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return network;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        network.ipAddress = QString::fromLatin1(text);
        readMac(QString::fromLocal8Bit(entry->ifa_name), network);
        // Only the first up, non-loopback IPv4 entry is used; the list is still freed below.
        break;
    }
    freeifaddrs(list);
    return network;
}

QString terminalIdentity(const LocalNetwork& network) {
    if (network.ipAddress == "127.0.0.1")
        return network.hostName;
    if (network.macError != 0 || network.macAddress.isEmpty())
        return "error : " + QString::number(network.macError);
    return network.macAddress;
}

} // namespace hestova
