// 数据备份 of N inbound vouchers into a workbook, then 数据恢复 of it in the 覆盖 mode, through the two
// windows: the time and the peak memory each added, the workbook's size, and whether every row came
// back (every column but the generated 流水号 and 时间戳). Beside them, as the floor, the same table
// through `mariadb-dump | gzip` and the load of that dump, and the ratios of the program's times to
// them. N defaults to 100000 and 1000000. With "restore" and files instead, the 覆盖 restore of each
// file: time, peak memory and what it said.
//
//   scripts/db-start /tmp/zv-bench-db
//   export ZV_DB_DIR=/tmp/zv-bench-db ZV_TEST_DB=backup_bench ZV_SOURCE_DIR=$PWD QT_QPA_PLATFORM=offscreen
//   build-release/hestova/exchange/bench/backup_restore_bench [N...]
//   build-release/hestova/exchange/bench/backup_restore_bench restore FILE...
#include "HestovaEnvironment.h"
#include "TfmDataExport.h"
#include "TfmDataImport.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in kB: "VmHWM" (peak resident memory) or "VmRSS".
long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

struct Measured {
    double seconds;
    double peakAddedMiB;
};

template <class Run>
Measured measure(Run&& run) {
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const long before = statusKilobytes("VmRSS");
    const Clock::time_point start = Clock::now();
    run();
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            (statusKilobytes("VmHWM") - before) / 1024.0};
}

void checkOnly(hestova::exchange::TableListWindow& window, const QString& caption) {
    for (int i = 0; i < window.clb->count(); ++i)
        window.clb->item(i)->setCheckState(window.clb->item(i)->text() == caption ? Qt::Checked
                                                                                  : Qt::Unchecked);
}

// N vouchers with the fields a settled inbound voucher holds.
void fillVouchers(zv::odbc::Connection& db, long count) {
    db.exec("delete from foodin");
    for (long first = 1; first <= count; first += 100000) {
        const long last = std::min(count, first + 99999);
        db.exec(
            "insert into foodin (分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 衡量类型, 水分, 容重, "
            "等级, 杂质, "
            "型态, 姓名, 身份证, 地址, 省, 市, 县, 乡, 车马标志, 车牌号, 散袋积, 毛重, 皮重, 掺杂扣重, "
            "水扣重, "
            "取值方式, 取值单价, 实际单价, 卸车费, 检验员, 录入员, 毛重员, 皮重员, 结算员, 凭证录入时间, "
            "毛重时间, "
            "皮重时间, 结算时间, 流程号, 开票状态, flag1, 实际水分, 标准水分, 标准单价, 扣量标准, 水扣量) "
            "select '本厂', '00-1A-2B-3C-4D-5E', seq, seq, '玉米', '议价', '过磅', 14 + seq % 20 / 10, "
            "700 + seq % 50, '二等', 0.5, '散粮', concat('售粮人', seq % 5000), "
            "concat('2301021980', lpad(seq % 100000000, 8, '0')), concat('某县某乡某村', seq % 300, '号'), "
            "'黑龙江省', '哈尔滨市', '某县', '某乡', '大货车', concat('黑A', lpad(seq % 100000, 5, '0')), "
            "'散', "
            "30000 + seq % 10000, 12000 + seq % 3000, 0, 100 + seq % 50, '标准单价', 2000, 1980.5, 25.00, "
            "'检验员甲', '录入员乙', '司磅员丙', '司磅员丁', '结算员戊', "
            "'2026-10-01 08:00:00' + interval seq minute, '2026-10-01 08:10:00' + interval seq minute, "
            "'2026-10-01 08:40:00' + interval seq minute, '2026-10-01 09:00:00' + interval seq minute, "
            "4, 1, 1, 14.5, 14.0, 2000, 1.2, 120 from seq_" +
            std::to_string(first) + "_to_" + std::to_string(last));
    }
    // Values a restore must bring back as stored: '' apart from NULL, blanks, line ends, a zero date, a
    // control character, text like an escape.
    db.exec("update foodin set 县 = '', 乡 = '   ', 检验员 = ' lead', 姓名 = 'trail ', 地址 = 'x\ry', "
            "车牌号 = concat('a', char(1), 'z'), 录入员 = 'End', 市 = '_x0041_', "
            "毛重时间 = '0000-00-00 00:00:00' where 凭证号 % 1000 = 0");
}

Measured restoreFrom(zv::forms::testing::ScriptedDialogs& dialogs, const QString& path) {
    return measure([&] {
        TfmDataImport window;
        window.FormShow();
        checkOnly(window, "入库凭证");
        window.rbCover->setChecked(true);
        dialogs.expectOpenFile(path).expectMessage("");
        window.bbnImport->click();
    });
}

// The vouchers as one figure over every column the restore writes back.
std::string checksum(zv::odbc::Connection& db) {
    const zv::odbc::ResultSet columns = db.query(
        "select column_name from information_schema.columns where table_schema = database() and "
        "table_name = 'foodin' and column_name not in ('流水号', '时间戳') order by ordinal_position");
    std::string fields;
    for (const zv::odbc::Row& column : columns.rows)
        fields += ", ifnull(" + zv::odbc::quoteIdentifier(column[0].toText()) + ", '∅')";
    return db.queryText("select concat(count(*), '/', sum(crc32(concat_ws('|'" + fields + ")))) from foodin");
}

// The time a shell command takes; it must succeed.
double timedCommand(const std::string& command) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Anchors {
    double dumpSeconds;
    double loadSeconds;
};

// The table through mariadb-dump | gzip into `file`, and the load of that dump.
Anchors dumpAndLoad(const hestova::testing::HestovaEnvironment& env, const std::string& file) {
    const auto& server = env.database.server();
    const std::string client = " --socket=" + server.socket.string() + " -uroot " + env.database.name();
    return {timedCommand("mariadb-dump --single-transaction" + client + " foodin | gzip > " + file),
            timedCommand("gunzip -c " + file + " | mariadb" + client)};
}

} // namespace

int main(int argc, char** argv) {
    zv::forms::testing::testApplication();
    hestova::testing::HestovaEnvironment env;
    env.addUser("admin", "管理员甲", "adminpw", {"101"});
    if (!env.login("admin", "adminpw")) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    if (argc > 1 && std::string(argv[1]) == "restore") {
        for (int i = 2; i < argc; ++i) {
            zv::forms::testing::ScriptedDialogs dialogs;
            const Measured restore = restoreFrom(dialogs, QString::fromLocal8Bit(argv[i]));
            std::printf("%s: %.1f s, %.1f MiB: %s\n", argv[i], restore.seconds, restore.peakAddedMiB,
                        dialogs.shown().back().text.toStdString().c_str());
            std::fflush(stdout);
        }
        return 0;
    }
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::stol(argv[i]));
    if (counts.empty())
        counts = {100000, 1000000};
    const QString path = env.programFolder() + "/入库凭证.xlsx";
    const std::string dump = QDir(env.programFolder()).filePath("foodin.sql.gz").toStdString();
    std::printf("%10s %10s %10s %10s %8s %10s %10s %10s %8s %10s %10s %8s\n", "vouchers", "dump s",
                "backup s", "× dump", "backup MiB", "file MiB", "load s", "restore s", "× load",
                "restore MiB", "dump MiB", "all back");
    for (const long count : counts) {
        fillVouchers(env.admin, count);
        const std::string before = checksum(env.admin);
        const Anchors anchors = dumpAndLoad(env, dump);
        zv::forms::testing::ScriptedDialogs dialogs;

        const Measured backup = measure([&] {
            TfmDataExport window;
            window.FormShow();
            checkOnly(window, "入库凭证");
            dialogs.expectSaveFile(path).expectMessage("成功备份!");
            window.bbnExport->click();
        });
        env.admin.exec("update foodin set 姓名 = '改过'");
        const Measured restore = restoreFrom(dialogs, path);
        const bool allBack = checksum(env.admin) == before;
        std::printf("%10ld %10.1f %10.1f %10.1f %8.1f %10.1f %10.1f %10.1f %8.1f %10.1f %10.1f %8s\n", count,
                    anchors.dumpSeconds, backup.seconds, backup.seconds / anchors.dumpSeconds,
                    backup.peakAddedMiB, QFileInfo(path).size() / 1048576.0, anchors.loadSeconds,
                    restore.seconds, restore.seconds / anchors.loadSeconds, restore.peakAddedMiB,
                    QFileInfo(QString::fromStdString(dump)).size() / 1048576.0, allBack ? "yes" : "NO");
        std::fflush(stdout);
    }
    return 0;
}
