// Times the searches of the inbound summary and detail reports on a filled database
// (scripts/demo-vouchers), with the same statements through the mariadb client as the anchor, and
// prints each statement's plan. Fails when a dated search reads foodin whole.
//   inbound_report_bench --socket <server dir>/mysqld.sock [--database buyfood] [--runs 3] [--only <text>]
// "fetch ms" is both statements read whole through the connection alone, the part of the window's time
// below the dataset; "cpu ms" is the processor time the window's search took in this program, which
// other work on the machine hardly changes.
// MYSQL_PWD holds root's password where it has one.
#include "DateBox.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmReportInOut.h"
#include "TfmReportInOut_detail.h"
#include "TfmWait.h"
#include "odbc/connection.h"
#include "odbc/data_source.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <time.h>

namespace {

using hestova::reports::ReportWindow;
using hestova::reports::SqlText;

// Command-line settings: only --socket is required, and the rest keep these defaults.
struct Options {
    QString socket;
    QString database = "buyfood";
    int runs = 3;
    QString only; // runs only the cases whose name holds this text
};

// One timed search: which window to open, its date range, and box texts set on top of the
// defaults.
struct Case {
    std::string name;
    bool detail;
    QDate start;
    QDate end;
    std::vector<std::pair<const char*, const char*>> boxes;
};

// Taking the vector by value lets the sort leave the caller's order alone. With an even count the
// upper middle is returned: {3,1,4,2} sorts to {1,2,3,4} and gives 3. The vector must not be
// empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts only the calling thread's processor time, so server work and waiting on the socket are
// left out.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds of the statement through the mariadb client, output discarded.
double clientMilliseconds(const Options& options, const QString& sql) {
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // The timed span includes starting the client process and connecting, not only the statements.
    timer.start();
    client.start("mariadb",
                 {"--no-defaults", "--socket=" + options.socket, "-uroot", options.database, "-e", sql});
    // An argument of -1 waits with no timeout, so a client that never ends holds the bench.
    client.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e6;
}

// Prints the plan; true when it reads foodin whole.
bool explain(const SqlText& statement) {
    // The plan is asked with the same bound values the window used.
    const auto plan = DM->ado.query("explain " + statement.sql().toStdString(), statement.values());
    bool whole = false;
    for (const auto& row : plan.rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (i ? " | " : "") + plan.columns[i].name + "=" + row[i].toText();
        std::printf("      %s\n", line.c_str());
        const auto type = plan.columnIndex("type");
        const auto table = plan.columnIndex("table");
        // A row with access type ALL on the table named f counts as a full read. The check relies
        // on foodin appearing as f in the plan.
        if (type && table && row[*type].toText() == "ALL" && row[*table].toText() == "f")
            whole = true;
    }
    return whole;
}

} // namespace

int main(int argc, char* argv[]) {
    // A platform already chosen in the environment is kept; otherwise the windows are created
    // offscreen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    Options options;
    const QStringList args = application.arguments();
    // Arguments are read in pairs. An unknown flag is skipped together with its value, and a
    // trailing flag with no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--socket")
            options.socket = args[i + 1];
        else if (args[i] == "--database")
            options.database = args[i + 1];
        else if (args[i] == "--only")
            options.only = args[i + 1];
        else if (args[i] == "--runs")
            options.runs = std::max(1, args[i + 1].toInt());
    }
    // The socket is the only required option.
    if (options.socket.isEmpty()) {
        std::fprintf(stderr,
                     "usage: inbound_report_bench --socket <mysqld.sock> [--database buyfood] [--runs 3]\n");
        return 2;
    }
    // The windows get a settings folder of their own, with an empty qz/qz.ini, and it is removed
    // when the bench ends.
    QTemporaryDir home;
    qputenv("HESTOVA_HOME", home.path().toUtf8());
    QDir(home.path()).mkpath("qz");
    QFile(home.path() + "/qz/qz.ini").open(QIODevice::WriteOnly);

    TfmMain main;
    TDM dataModule;
    TfmWait wait(&main);
    dataModule.ado.open(
        zv::odbc::connectionString({{"Driver", zv::odbc::mariaDbDriver()},
                                    {"SOCKET", options.socket.toStdString()},
                                    {"DATABASE", options.database.toStdString()},
                                    {"UID", "root"},
                                    {"PWD", qEnvironmentVariable("MYSQL_PWD").toStdString()}}));
    // No login runs, so the login name and price mode are set directly.
    main.LoginName = "11";
    main.PriceMode = "实际单价";
    std::printf("vouchers in foodin: %s\n", dataModule.ado.queryText("select count(*) from foodin").c_str());
    // A year's summary reads a third of a report index; a buffer pool smaller than that reads it from disk.
    const auto megabytes = [&](const char* sql) {
        // The leading "0" makes an empty answer parse as 0. The shift by 20 turns bytes into whole
        // megabytes: 134217728 gives 128.
        return std::stoll("0" + dataModule.ado.queryText(sql)) >> 20;
    };
    std::printf(
        "buffer pool %lld MB, report indexes %lld MB\n", megabytes("select @@innodb_buffer_pool_size"),
        megabytes("select sum(stat_value) * @@innodb_page_size from mysql.innodb_index_stats "
                  "where table_name='foodin' and stat_name='size' and index_name like 'ix_foodin_report%'"));

    const QDate day(2024, 6, 15), monthStart(2024, 6, 1), monthEnd(2024, 6, 30), yearStart(2024, 1, 1),
        yearEnd(2024, 12, 31);
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> summaries = {
        {"品名+性质", {{"edtYLPM", "所有分组"}, {"edtSGXZ", "所有分组"}}},
        {"乡汇总", {{"edtBBLX", "乡汇总"}}},
        {"所有分组", {{"edtJSLX", "所有分组"}}},
        {"已开票", {{"edtJSLX", "已开票"}}},
    };
    // Three periods times four box sets make twelve summary cases, followed by two detail cases.
    std::vector<Case> cases;
    for (const auto& [period, start, end] :
         {std::tuple{"day", day, day}, {"month", monthStart, monthEnd}, {"year", yearStart, yearEnd}})
        for (const auto& [name, boxes] : summaries)
            cases.push_back({std::string("summary ") + period + " " + name, false, start, end, boxes});
    cases.push_back({"detail day", true, day, day, {}});
    cases.push_back({"detail month", true, monthStart, monthEnd, {}});

    bool failed = false;
    std::printf("%-28s %8s %10s %10s %10s %10s %10s\n", "case", "rows", "window ms", "cpu ms", "fetch ms",
                "client ms", "worst ms");
    for (const Case& c : cases) {
        // An empty --only is contained in every name, so then all cases run.
        if (!QString::fromStdString(c.name).contains(options.only))
            continue;
        std::unique_ptr<ReportWindow> window;
        if (c.detail)
            window = std::make_unique<hestova::reports::TfmReportInOut_detail>(&main);
        else
            window = std::make_unique<hestova::reports::TfmReportInOut>(&main);
        window->show();
        // Every window starts from the same 所有 and 总计 texts, so a case changes only the boxes it
        // names.
        const std::vector<std::pair<const char*, const char*>> defaults = {
            {"edtCorp", "所有"}, {"edtBBLX", "总计"}, {"edtJSLX", "所有"},
            {"edtYLPM", "所有"}, {"edtSGXZ", "所有"}, {"edtSF", "所有"},
            {"edtRZ", "所有"},   {"edtXT", "所有"},   {"edtDJ", "所有"}};
        for (const auto& [box, text] : defaults)
            window->setBoxText(box, text);
        for (const auto& [box, text] : c.boxes)
            window->setBoxText(box, text);
        window->edtStart->setDate(c.start);
        window->edtEnd->setDate(c.end);

        std::vector<double> windowTimes, cpuTimes, fetchTimes, clientTimes;
        // Holds the dataset whose record count is printed as the case's rows.
        zv::data::Dataset& rows = c.detail ? DM->qrS_SZ_detail : DM->qrS_SZ;
        // This runs runs + 1 searches; run 0 is left out of every time.
        for (int run = 0; run <= options.runs; ++run) { // the first run warms the caches
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMilliseconds();
            window->actFindExecute();
            // Pending events are handled before the time is read, so queued work from the search
            // is counted.
            QApplication::processEvents();
            if (run > 0) {
                windowTimes.push_back(timer.nsecsElapsed() / 1e6);
                cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
            }
        }
        // The last search's statements are read back from the window, so the fetch and client
        // timings run exactly what it ran.
        const SqlText result = window->resultStatement();
        const SqlText totals = window->totalsStatement();
        for (int run = 0; run < options.runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            for (const SqlText* statement : {&result, &totals})
                DM->ado.query(statement->sql().toStdString(), statement->values());
            fetchTimes.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (int run = 0; run < options.runs; ++run)
            clientTimes.push_back(clientMilliseconds(options, result.display() + ";" + totals.display()));
        const double worst = *std::max_element(windowTimes.begin(), windowTimes.end());
        std::printf("%-28s %8d %10.1f %10.1f %10.1f %10.1f %10.1f%s\n", c.name.c_str(), rows.recordCount(),
                    median(windowTimes), median(cpuTimes), median(fetchTimes), median(clientTimes), worst,
                    worst >= 1000 ? "  SLOW" : "");
        // A single run of one second or more fails the bench, but the remaining cases still run.
        failed = failed || worst >= 1000;
        for (const SqlText* statement : {&result, &totals}) {
            std::printf("    %s\n", statement->display().left(200).toUtf8().constData());
            // Each statement is printed cut to 200 characters, followed by its plan.
            if (explain(*statement)) {
                std::printf("    reads foodin whole\n");
                failed = true;
            }
        }
    }
    std::printf(failed ? "FAILED\n" : "all cases under 1 s, no whole reads of foodin\n");
    // The exit code is 1 on any slow case or whole read, otherwise 0; a missing socket returns 2
    // earlier.
    return failed ? 1 : 0;
}
