/*
 * Runs the inbound-entry soak test. A private database server sits behind a proxy that drops
 * commits, refuses new connections and cuts sessions, while the server is also stopped and killed
 * and terminal processes enter trucks through the proxy. Afterwards each terminal's report of what
 * its clerk was told is compared with the foodin rows per plate. The run is sound only when every
 * truck is stored exactly once and no terminal failed. The fault sources live in an inner scope
 * that closes before the reports and the database are read.
 */
#include "SoakDepot.h"

#include "HestovaEnvironment.h"
#include "SoakOutages.h"
#include "SoakReport.h"
#include "SoakServerRestarts.h"
#include "SoakTerminal.h"
#include "odbc/testing/dropping_proxy.h"
#include "odbc/testing/private_server.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>

namespace hestova::soak {
namespace {

using hestova::testing::HestovaEnvironment;
using zv::odbc::testing::DroppingProxy;

// The depot's data that the inbound entry needs, and a clerk per terminal.
void prepareDepot(HestovaEnvironment& env, int terminals) {
    // Each terminal gets its own clerk login with role 301, whose read and edit rights are then
    // switched on.
    for (int terminal = 1; terminal <= terminals; ++terminal)
        env.addUser(clerkOf(terminal), "录入员" + QString::number(terminal), "pw", {"301:录入员"});
    env.admin.exec("update 角色权限表 set 权限='1' where 角色名='301' and 控制编码 in ('read','edit')");
    env.addCornBaseData();
    // Per the window headers, parameters 10011, 20011 and 30011 are the voucher-printing switches
    // of the three flows; they are set to 0 together with 1004.
    for (const int code : {10011, 20011, 30011, 1004})
        env.admin.exec("update sysvexo set content='0' where code=?", {code});
}

// What the database holds per plate: the numbers of its vouchers.
std::map<QString, QStringList> storedByPlate(zv::odbc::Connection& admin) {
    std::map<QString, QStringList> stored;
    // Ordered by voucher number, so each plate's list reads in issue order and a plate stored
    // twice shows both numbers.
    for (const auto& row : admin.query("select 车牌号, 凭证号 from foodin order by 凭证号").rows)
        stored[QString::fromStdString(row[0].toText())] << QString::fromStdString(row[1].toText());
    return stored;
}

// A message with its numbers left out, so that messages of one kind count together.
QString ofKind(QString text) {
    // Static, so the pattern is compiled once. Example: "voucher 1234 of 56" becomes "voucher # of
    // #".
    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    return text.replace(number, QStringLiteral("#"));
}

void print(const char* label, long long value) {
    // Left-aligns the label in 44 columns so that the counts line up.
    std::printf("  %-44s %lld\n", label, value);
}

using Processes = std::vector<std::unique_ptr<QProcess>>;

Processes startTerminals(const SoakOptions& options, const QString& program, int proxyPort,
                         const QStringList& reportFiles) {
    Processes terminals;
    for (int terminal = 1; terminal <= options.terminals; ++terminal) {
        auto process = std::make_unique<QProcess>();
        // Terminal output goes straight to this process's own channels.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // Each terminal gets its number, the proxy's port instead of the server's, and its own
        // report file, reportFiles[terminal - 1].
        process->start(program, terminalArguments(options, terminal, proxyPort,
                                                  reportFiles[terminal - 1].toStdString()));
        terminals.push_back(std::move(process));
    }
    return terminals;
}

// Waits for every terminal, showing the trucks entered and stopping the server as the run goes;
// returns how many failed.
int waitForTerminals(Processes& terminals, const QStringList& reportFiles, int trucks,
                     SoakServerRestarts& restarts) {
    int failed = 0;
    for (auto& process : terminals) {
        // Polls every 2 s. Each pause rereads all report files, so the progress count and the
        // restarts it paces follow trucks from every terminal, not only the one awaited.
        while (!process->waitForFinished(2000)) {
            int entered = 0;
            for (const QString& file : reportFiles)
                entered += static_cast<int>(readReport(file).size());
            std::fprintf(stderr, "\r  %d of %d trucks entered", entered, trucks);
            restarts.progress(entered);
        }
        // A crash or a nonzero exit code counts as one failure.
        failed += process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0;
    }
    std::fprintf(stderr, "\n");
    return failed;
}

std::map<int, TruckTold> readTold(const QStringList& reportFiles) {
    std::map<int, TruckTold> told;
    for (const QString& file : reportFiles)
        for (const TruckTold& truck : readReport(file))
            told[truck.truck] = truck;
    return told;
}

void printMessages(const std::map<int, TruckTold>& told) {
    QMap<QString, int> messages;
    for (const auto& [truck, what] : told)
        for (const QString& text : what.shown)
            ++messages[ofKind(text)];
    std::printf("Messages seen:\n");
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        std::printf("  %6d  %s\n", it.value(), qPrintable(it.key()));
}

// Compares what each truck's clerk was told with what the database holds; true when sound.
bool printTrucks(const SoakOptions& options, const std::map<int, TruckTold>& told,
                 const std::map<QString, QStringList>& stored) {
    long long presses = 0;
    int once = 0, twice = 0, lost = 0, toldSaved = 0, toldSavedMissing = 0, leftOpenStored = 0,
        notEntered = 0;
    QStringList unsound;
    for (int truck = 1; truck <= options.trucks; ++truck) {
        // Trucks are matched to their rows by plate, so plateOf must give each truck a distinct
        // plate.
        const auto found = stored.find(plateOf(truck));
        const QStringList vouchers = found == stored.end() ? QStringList() : found->second;
        const auto what = told.find(truck);
        const bool entered = what != told.end();
        const bool saved = entered && what->second.saved;
        presses += entered ? what->second.presses : 0;
        notEntered += !entered;
        toldSaved += saved;
        toldSavedMissing += saved && vouchers.isEmpty();
        leftOpenStored += !saved && !vouchers.isEmpty();
        once += vouchers.size() == 1;
        twice += vouchers.size() > 1;
        lost += vouchers.isEmpty();
        // Any count other than one, whether lost or duplicated, is listed with the messages its
        // clerk saw, or with - when no terminal reported the truck.
        if (vouchers.size() != 1)
            unsound << QString("  %1: vouchers [%2]; told: %3")
                           .arg(plateOf(truck), vouchers.join(", "),
                                entered ? what->second.shown.join(" | ") : QString("-"));
    }
    std::printf("Trucks:\n");
    print("trucks", options.trucks);
    print("presses of 确认并打印", presses);
    print("told saved (the window closed as saved)", toldSaved);
    print("not finished by its terminal", notEntered);
    print("stored once", once);
    print("stored twice or more", twice);
    print("not stored (lost)", lost);
    print("told saved and not stored", toldSavedMissing);
    print("left unsaved in the window and stored", leftOpenStored);
    for (const QString& line : unsound)
        std::printf("%s\n", qPrintable(line));
    // A truck stored once but left unsaved in its window does not make the run unsound.
    return once == options.trucks && toldSavedMissing == 0;
}

} // namespace

int runDepot(const SoakOptions& options, const QString& program) {
    // Sets the test database name before the server and environment are built.
    setenv("ZV_TEST_DB", "inbound_entry_soak", 1);
    zv::odbc::testing::PrivateServer server;
    HestovaEnvironment env;
    prepareDepot(env, options.terminals);
    // Terminals connect to the proxy, which forwards to the private server's port.
    DroppingProxy proxy(env.database.server().port);
    proxy.dropCommitsAtRandom(options.dropRate);
    // Sessions are left open on the server only when connection cuts are configured, which fits
    // the cut mode started below.
    proxy.leaveServerSessions(options.cutEverySeconds > 0);
    QTemporaryDir reports;
    QStringList reportFiles;
    for (int terminal = 1; terminal <= options.terminals; ++terminal)
        reportFiles << reports.filePath("terminal" + QString::number(terminal));

    std::printf("%d trucks from %d terminals, %.1f %% of COMMITs dropped, new connections refused 1-3 s "
                "about every %.0f s, every connection cut about every %.0f s (the server keeping the "
                "sessions), the server stopped %d and killed %d times\n",
                options.trucks, options.terminals, options.dropRate * 100, options.outageEverySeconds,
                options.cutEverySeconds, options.serverStops, options.serverKills);
    QElapsedTimer clock;
    clock.start();
    int failedTerminals = 0;
    {
        SoakOutages outages(proxy, options.outageEverySeconds, options.seed);
        // A separate seed keeps the cut spells from repeating the outage spells.
        SoakOutages cuts(proxy, options.cutEverySeconds, options.seed + 1, SoakOutages::Kind::Cut);
        SoakServerRestarts restarts(server, env.admin, options.serverStops, options.serverKills,
                                    options.trucks, options.seed);
        Processes terminals = startTerminals(options, program, proxy.port(), reportFiles);
        failedTerminals = waitForTerminals(terminals, reportFiles, options.trucks, restarts);
        std::printf("Time taken: %.1f s\n", clock.elapsed() / 1000.0);
        std::printf("Proxy:\n");
        print("dropped right after passing the COMMIT on", proxy.randomDropsPassed());
        print("dropped after the server's answer", proxy.randomDropsAfter());
        print("spells refusing new connections", outages.spells());
        print("new connections refused", proxy.refusedConnections());
        print("cuts of every connection (sessions kept)", cuts.spells());
        std::printf("Database server:\n");
        print("stopped cleanly and started again", restarts.stops());
        print("killed (kill -9) and started again", restarts.kills());
    }
    // Read only after every terminal has finished, so the reports are complete.
    const std::map<int, TruckTold> told = readTold(reportFiles);
    printMessages(told);
    // A failed terminal makes the run unsound even when all the truck counts match.
    const bool sound = printTrucks(options, told, storedByPlate(env.admin)) && failedTerminals == 0;
    print("terminals that failed", failedTerminals);
    std::printf("%s\n", sound ? "Every truck stored once." : "NOT SOUND.");
    // The exit code is 0 for a sound run and 1 otherwise.
    return sound ? 0 : 1;
}

} // namespace hestova::soak
