#pragma once

#include <QString>

namespace hestova {

// What the network stack says of this computer.
struct LocalNetwork {
    QString ipAddress; // first local IPv4 address; "127.0.0.1" when there is no network
    QString hostName;
    QString macAddress; // hardware address of the interface holding ipAddress, "00:1A:..." style
    int macError = 0;   // errno when the hardware address could not be read
};

// Reads the first up, non-loopback IPv4 interface (loopback when there is none).
LocalNetwork readLocalNetwork();

// The terminal's identity: the MAC text; "error : <code>" when it could not be read; the host
// name when there is no network.
QString terminalIdentity(const LocalNetwork& network);

} // namespace hestova
