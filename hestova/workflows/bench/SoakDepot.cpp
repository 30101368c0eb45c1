#include "SoakDepot.h"

#include "HestovaEnvironment.h"
#include "SoakOutages.h"
#include "SoakReport.h"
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
    for (int terminal = 1; terminal <= terminals; ++terminal)
        env.addUser(clerkOf(terminal), "录入员" + QString::number(terminal), "pw", {"301:录入员"});
    env.admin.exec("update 角色权限表 set 权限='1' where 角色名='301' and 控制编码 in ('read','edit')");
    env.addCornBaseData();
    for (const int code : {10011, 20011, 30011, 1004})
        env.admin.exec("update sysvexo set content='0' where code=?", {code});
}

// What the database holds per plate: the numbers of its vouchers.
std::map<QString, QStringList> storedByPlate(zv::odbc::Connection& admin) {
    std::map<QString, QStringList> stored;
    for (const auto& row : admin.query("select 车牌号, 凭证号 from foodin order by 凭证号").rows)
        stored[QString::fromStdString(row[0].toText())] << QString::fromStdString(row[1].toText());
    return stored;
}

// A message with its numbers left out, so that messages of one kind count together.
QString ofKind(QString text) {
    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    return text.replace(number, QStringLiteral("#"));
}

int linesIn(const QString& path) {
    return static_cast<int>(readReport(path).size());
}

void print(const char* label, long long value) {
    std::printf("  %-44s %lld\n", label, value);
}

} // namespace

int runDepot(const SoakOptions& options, const QString& program) {
    setenv("ZV_TEST_DB", "inbound_entry_soak", 1);
    zv::odbc::testing::PrivateServer server;
    HestovaEnvironment env;
    prepareDepot(env, options.terminals);
    DroppingProxy proxy(env.database.server().port);
    proxy.dropCommitsAtRandom(options.dropRate);
    QTemporaryDir reports;

    std::printf("%d trucks from %d terminals, %.1f %% of COMMITs dropped, new connections refused 1-3 s "
                "about every %.0f s\n",
                options.trucks, options.terminals, options.dropRate * 100, options.outageEverySeconds);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> terminals;
    QStringList reportFiles;
    for (int terminal = 1; terminal <= options.terminals; ++terminal) {
        reportFiles << reports.filePath("terminal" + QString::number(terminal));
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(program,
                       terminalArguments(options, terminal, proxy.port(), reportFiles.back().toStdString()));
        terminals.push_back(std::move(process));
    }
    int failedTerminals = 0;
    {
        SoakOutages outages(proxy, options.outageEverySeconds, options.seed);
        for (auto& process : terminals) {
            while (!process->waitForFinished(2000)) {
                int entered = 0;
                for (const QString& file : reportFiles)
                    entered += linesIn(file);
                std::fprintf(stderr, "\r  %d of %d trucks entered", entered, options.trucks);
            }
            if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
                ++failedTerminals;
        }
        std::fprintf(stderr, "\n");
        std::printf("Time taken: %.1f s\n", clock.elapsed() / 1000.0);
        std::printf("Proxy:\n");
        print("dropped right after passing the COMMIT on", proxy.randomDropsPassed());
        print("dropped after the server's answer", proxy.randomDropsAfter());
        print("spells refusing new connections", outages.spells());
        print("new connections refused", proxy.refusedConnections());
    }

    std::map<int, TruckTold> told;
    for (const QString& file : reportFiles)
        for (const TruckTold& truck : readReport(file))
            told[truck.truck] = truck;
    QMap<QString, int> messages;
    long long presses = 0;
    for (const auto& [truck, what] : told) {
        presses += what.presses;
        for (const QString& text : what.shown)
            ++messages[ofKind(text)];
    }
    std::printf("Messages seen:\n");
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        std::printf("  %6d  %s\n", it.value(), qPrintable(it.key()));

    const std::map<QString, QStringList> stored = storedByPlate(env.admin);
    int once = 0, twice = 0, lost = 0, toldSaved = 0, toldSavedMissing = 0, leftOpenStored = 0,
        notEntered = 0;
    QStringList doubles;
    for (int truck = 1; truck <= options.trucks; ++truck) {
        const auto found = stored.find(plateOf(truck));
        const qsizetype rows = found == stored.end() ? 0 : found->second.size();
        const auto what = told.find(truck);
        const bool saved = what != told.end() && what->second.saved;
        notEntered += what == told.end();
        toldSaved += saved;
        toldSavedMissing += saved && rows == 0;
        leftOpenStored += !saved && rows > 0;
        once += rows == 1;
        lost += rows == 0;
        if (rows > 1) {
            ++twice;
            doubles << QString("  %1: vouchers %2; told: %3")
                           .arg(plateOf(truck), found->second.join(", "),
                                what == told.end() ? QString("-") : what->second.shown.join(" | "));
        }
    }
    std::printf("Trucks:\n");
    print("trucks", options.trucks);
    print("presses of 确认", presses);
    print("told saved (the window closed as saved)", toldSaved);
    print("not finished by its terminal", notEntered);
    print("stored once", once);
    print("stored twice or more", twice);
    print("not stored (lost)", lost);
    print("told saved and not stored", toldSavedMissing);
    print("left unsaved in the window and stored", leftOpenStored);
    print("terminals that failed", failedTerminals);
    for (const QString& line : doubles)
        std::printf("%s\n", qPrintable(line));
    const bool sound = once == options.trucks && toldSavedMissing == 0 && failedTerminals == 0;
    std::printf("%s\n", sound ? "Every truck stored once." : "NOT SOUND.");
    return sound ? 0 : 1;
}

} // namespace hestova::soak
