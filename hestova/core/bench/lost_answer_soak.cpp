// Soaks the rule for saves whose answer was lost: trucks entered on several terminals at once (threads,
// each with its connection and its own file of unresolved saves) through a proxy that drops a share of
// the connections at their COMMIT (half as soon as it passed on to the server, half after the answer)
// and now and then refuses new connections for 1 to 3 seconds. Each terminal presses again as its
// message asks. Reports the trucks stored once, twice and not at all, and those told saved but not stored.
//   ZV_SOURCE_DIR=<source tree> lost_answer_soak [--trucks 10000] [--terminals 8] [--share 0.05]
// It starts a MariaDB server of its own (scripts/db-start) in a temporary folder.
#include "CheckedSave.h"
#include "UnresolvedSaves.h"
#include "odbc/testing/dropping_proxy.h"
#include "odbc/testing/private_server.h"
#include "odbc/testing/test_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zv::odbc::Connection;

// The defaults are used whenever a flag is missing.
struct Options {
    int trucks = 10000;
    int terminals = 8;
    double share = 0.05;
};

// Reads flags as name and value pairs. An unknown flag is skipped together with its value, and a
// trailing flag without a value is ignored because of the i + 1 < argc test. atoi and atof return
// 0 for text that is not a number.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--trucks")
            options.trucks = std::atoi(argv[i + 1]);
        else if (name == "--terminals")
            options.terminals = std::atoi(argv[i + 1]);
        else if (name == "--share")
            options.share = std::atof(argv[i + 1]);
    }
    return options;
}

// Counters shared by every terminal thread, one for each outcome a press can report; presses
// counts every attempt.
struct Tally {
    std::atomic<int> presses{0};
    std::atomic<int> notStored{0};
    std::atomic<int> mayBeStored{0};
    std::atomic<int> earlierFound{0};
    std::atomic<int> failed{0};
};

// One terminal: enters trucks until none is left, pressing again until each is told saved.
void terminal(int id, const std::string& connectionString, const QString& storeFile, std::atomic<int>& next,
              int trucks, std::vector<std::atomic<bool>>& toldSaved, Tally& tally) {
    Connection connection(connectionString);
    hestova::UnresolvedSaves store(storeFile);
    // The check looks up the written 流水号. It returns nullopt when no truck row has that number,
    // and otherwise returns a text naming its 凭证号.
    hestova::CheckedSave save(
        "录入/trucks", connection,
        [&](const hestova::CheckedSave::Written& written, bool) -> std::optional<QString> {
            const auto number = connection.queryValue("select 凭证号 from trucks where 流水号=?",
                                                      {written.value("流水号").toLongLong()});
            if (!number)
                return std::nullopt;
            return QString::fromStdString("凭证号" + number->toText());
        },
        store);
    // The atomic next++ hands each truck number to exactly one terminal; a terminal stops once the
    // counter reaches trucks.
    for (int truck = next++; truck < trucks; truck = next++) {
        const std::string plate = "T" + std::to_string(truck);
        // The same plate is pressed again after each exception until run returns normally.
        for (;;) {
            ++tally.presses;
            try {
                save.run(
                    [&](int) -> hestova::CheckedSave::Written {
                        // 凭证号 is taken as max + 1, so two terminals can pick the same number. The
                        // unique key uk_number then rejects one of the inserts, and the options
                        // passed below name that case.
                        const std::string number =
                            connection.queryText("select coalesce(max(凭证号),0)+1 from trucks");
                        connection.exec("insert into trucks(凭证号,车牌号,终端) values (?,?,?)",
                                        {number, plate, id});
                        // The new 流水号 from lastInsertId is returned, and the check reads it.
                        return {{"流水号", QString::number(connection.lastInsertId())}};
                    },
                    {.retryOnDuplicateKey = true, .serializeOn = "trucks"});
                // Set only after run returns normally, so the report can count the trucks that
                // were told saved but are not stored.
                toldSaved[truck] = true;
                break;
            } catch (const hestova::SaveNotStored&) {
                ++tally.notStored;
            } catch (const hestova::SaveMayBeStored&) {
                ++tally.mayBeStored;
                std::this_thread::sleep_for(100ms); // until the server is back
            } catch (const hestova::EarlierSaveFound&) {
                ++tally.earlierFound;
            } catch (const zv::odbc::Error&) {
                ++tally.failed;
                std::this_thread::sleep_for(100ms);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const Options options = parse(argc, argv);
    zv::odbc::testing::PrivateServer server;
    // With overwrite set to 0, a ZV_TEST_DB already present in the environment is kept.
    setenv("ZV_TEST_DB", "lost_answer_soak", 0);
    zv::odbc::testing::TestDatabase database;
    Connection admin = database.connect();
    admin.exec("create table trucks (流水号 int not null auto_increment primary key, 凭证号 int not null, "
               "车牌号 varchar(20) not null, 终端 int not null, unique key uk_number (凭证号))");

    zv::odbc::testing::DroppingProxy proxy(database.server().port);
    proxy.dropCommitsAtRandom(options.share);
    auto attributes = database.server().attributes(database.name());
    // The server's PORT is removed before the proxy's is added, so exactly one PORT remains and
    // every terminal connects through the proxy.
    std::erase_if(attributes, [](const auto& a) { return a.first == "PORT"; });
    attributes.emplace_back("PORT", std::to_string(proxy.port()));
    const std::string connectionString = zv::odbc::connectionString(attributes);

    QTemporaryDir folder;
    std::atomic<int> next{0};
    // Atomics cannot be moved, so the vector is sized once and never resized; each element starts
    // false.
    std::vector<std::atomic<bool>> toldSaved(options.trucks);
    Tally tally;
    std::atomic<bool> done{false};
    int refusals = 0;
    // Waits 2 to 6 seconds in 10 ms slices so that done is noticed quickly, then refuses new
    // connections for 1 to 3 seconds. For example, a draw of 1500 gives a wait of 3.5 seconds.
    std::thread outages([&] {
        std::minstd_rand random{std::random_device{}()};
        while (!done) {
            for (auto until = std::chrono::steady_clock::now() + 2s + random() % 4000 * 1ms;
                 !done && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(10ms);
            if (done)
                break;
            proxy.shut();
            ++refusals;
            std::this_thread::sleep_for(1s + random() % 2000 * 1ms);
            proxy.open();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> terminals;
    for (int id = 1; id <= options.terminals; ++id)
        terminals.emplace_back([&, id] {
            terminal(id, connectionString, QDir(folder.path()).filePath(QString("t%1.json").arg(id)), next,
                     options.trucks, toldSaved, tally);
        });
    for (std::thread& t : terminals)
        t.join();
    // done is set only after every terminal has finished, and refusals is read only after the
    // outage thread has been joined.
    done = true;
    outages.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::map<std::string, int> rows;
    for (const auto& row : admin.query("select 车牌号,count(*) from trucks group by 车牌号").rows)
        rows[row.at(0).toText()] = static_cast<int>(row.at(1).toInteger().value_or(0));
    int once = 0, twice = 0, lost = 0, toldButLost = 0;
    // Each truck is classed by its row count as 0, 1 or more than 1; toldButLost counts those with
    // no row that were told saved.
    for (int truck = 0; truck < options.trucks; ++truck) {
        const auto it = rows.find("T" + std::to_string(truck));
        const int stored = it == rows.end() ? 0 : it->second;
        once += stored == 1;
        twice += stored > 1;
        lost += stored == 0;
        toldButLost += stored == 0 && toldSaved[truck];
    }
    std::printf("trucks %d from %d terminals in %.1f s; %d presses\n", options.trucks, options.terminals,
                seconds, tally.presses.load());
    std::printf(
        "COMMITs dropped: %d as soon as passed on, %d after the answer; new connections refused %d times\n",
        proxy.randomDropsPassed(), proxy.randomDropsAfter(), refusals);
    std::printf("told: not stored %d, may be stored %d, earlier save found %d, write failed %d\n",
                tally.notStored.load(), tally.mayBeStored.load(), tally.earlierFound.load(),
                tally.failed.load());
    std::printf("stored once %d, twice or more %d, not stored %d (told saved and not stored %d)\n", once,
                twice, lost, toldButLost);
    // The exit code is 0 only when every truck is stored exactly once.
    return twice == 0 && lost == 0 ? 0 : 1;
}
