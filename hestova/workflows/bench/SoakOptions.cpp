/*
 * Turns the program's command line into SoakOptions, and builds the command line back for a
 * terminal's own process. parseOptions reads name and value pairs from the second argument on. It
 * stops at help or at the first bad pair, then checks the ranges. terminalArguments passes on only
 * the truck and terminal counts, the terminal's number, the proxy port and the report path, so a
 * terminal keeps the defaults for the rest.
 */
#include "SoakOptions.h"

#include <iostream>

namespace hestova::soak {
namespace {

// Printed to stdout for help and to stderr after an error; the defaults in parentheses match those
// of SoakOptions, and the options a terminal is started with are not listed.
constexpr const char* kUsage =
    "usage: inbound_entry_soak [--trucks N] [--terminals N] [--drop-rate R] [--outage-every S]\n"
    "                          [--cut-every S] [--server-stops N] [--server-kills N] [--seed N]\n"
    "  --trucks N        trucks to enter, spread over the terminals (10000)\n"
    "  --terminals N     terminals, each a process of its own (8)\n"
    "  --drop-rate R     share of COMMITs whose connection the proxy drops, half right after passing\n"
    "                    the COMMIT on, half after the server's answer (0.05)\n"
    "  --outage-every S  mean seconds between spells of 1-3 s that refuse new connections (15; 0: none)\n"
    "  --cut-every S     mean seconds between cuts of every open connection that the server does not\n"
    "                    notice: it keeps their sessions, as it does for every drop (20; 0: none, and\n"
    "                    the server ends the sessions of dropped connections)\n"
    "  --server-stops N  times the database server is stopped cleanly and started again (2)\n"
    "  --server-kills N  times it is killed (kill -9) and started again (2)\n"
    "  --seed N          seed of the spells and of when the server stops (57)\n";

} // namespace

std::optional<SoakOptions> parseOptions(const QStringList& arguments) {
    SoakOptions options;
    // Index 0 is the program itself, so the pairs start at 1.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == "--help" || name == "-h") {
            std::cout << kUsage;
            return std::nullopt;
        }
        // Every option takes a value, so a name in last place with nothing after it fails here; a
        // value is consumed even after an unknown name, which then fails below.
        bool ok = i + 1 < arguments.size();
        const QString value = ok ? arguments[++i] : QString();
        // The numeric conversions clear ok on text that is not a number, so "--trucks ten" ends in
        // "bad option --trucks"; --report accepts any text.
        if (name == "--trucks")
            options.trucks = value.toInt(&ok);
        else if (name == "--terminals")
            options.terminals = value.toInt(&ok);
        else if (name == "--drop-rate")
            options.dropRate = value.toDouble(&ok);
        else if (name == "--outage-every")
            options.outageEverySeconds = value.toDouble(&ok);
        else if (name == "--cut-every")
            options.cutEverySeconds = value.toDouble(&ok);
        else if (name == "--server-stops")
            options.serverStops = value.toInt(&ok);
        else if (name == "--server-kills")
            options.serverKills = value.toInt(&ok);
        else if (name == "--seed")
            options.seed = value.toUInt(&ok);
        else if (name == "--terminal")
            options.terminal = value.toInt(&ok);
        else if (name == "--proxy-port")
            options.proxyPort = value.toInt(&ok);
        else if (name == "--report")
            options.report = value.toStdString();
        else
            ok = false;
        if (!ok) {
            std::cerr << "bad option " << name.toStdString() << "\n" << kUsage;
            return std::nullopt;
        }
    }
    // Checked only after every pair is read; the drop rate must lie in 0..1 inclusive, 0 for the
    // outage or cut gap means none, and terminal, proxy port and seed are not checked.
    if (options.trucks < 1 || options.terminals < 1 || options.dropRate < 0 || options.dropRate > 1 ||
        options.outageEverySeconds < 0 || options.cutEverySeconds < 0 || options.serverStops < 0 ||
        options.serverKills < 0) {
        std::cerr << kUsage;
        return std::nullopt;
    }
    return options;
}

// Uses the same names parseOptions reads, and main sends a process whose terminal number is above
// 0 into runTerminal.
QStringList terminalArguments(const SoakOptions& options, int number, int proxyPort,
                              const std::string& report) {
    return {"--trucks",   QString::number(options.trucks), "--terminals",  QString::number(options.terminals),
            "--terminal", QString::number(number),         "--proxy-port", QString::number(proxyPort),
            "--report",   QString::fromStdString(report)};
}

} // namespace hestova::soak
