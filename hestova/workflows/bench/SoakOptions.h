// What one soak run does, from its command line.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

namespace hestova::soak {

struct SoakOptions {
    int trucks = 10000;
    int terminals = 8;
    double dropRate = 0.05;         // the share of COMMITs whose connection drops
    double outageEverySeconds = 15; // mean time between the spells that refuse new connections
    double cutEverySeconds = 20;    // mean time between cuts of every connection, the server unaware
    int serverStops = 2;            // times the database server is stopped cleanly and started again
    int serverKills = 2;            // times it is killed (kill -9) and started again
    unsigned seed = 57;             // of the spells and the server's stops: when they come
    // Set in a terminal's own process: its number (1 ...), the proxy's port and its report file.
    int terminal = 0;
    int proxyPort = 0;
    std::string report;
};

// The options, or nullopt after printing the usage or what is wrong.
std::optional<SoakOptions> parseOptions(const QStringList& arguments);
// The arguments that start terminal `number` of this run.
QStringList terminalArguments(const SoakOptions& options, int number, int proxyPort,
                              const std::string& report);

} // namespace hestova::soak
