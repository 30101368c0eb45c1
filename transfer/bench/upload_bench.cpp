// HVclient's upload of N marked inbound vouchers (Chinese text, NULLs), HVserver's processing of
// them and another branch's download of them, against the anchor: the same rows dumped with
// mariadb-dump and piped into mariadb (a scratch database on the same server). Prints the times, their
// ratios to the anchor and the peak memory each program's run added, for each N given (default 10000
// and 100000). "upload" leaves the processing and the download out.
//
//   scripts/db-start /tmp/zv-bench-db
//   export ZV_DB_DIR=/tmp/zv-bench-db ZV_TEST_DB=upload_bench ZV_SOURCE_DIR=$PWD QT_QPA_PLATFORM=offscreen
//   build-release/transfer/bench/transfer_upload_bench [N...] [upload]
#include "TransferSite.h"
#include "forms/testing/test_application.h"

#include <QDateEdit>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A field of /proc/self/status in kB: "VmHWM" (peak resident memory) or "VmRSS".
long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

struct Measured {
    double seconds;
    long peakAddedKilobytes; // peak resident memory during the run above what was resident before it
};

template <typename Run>
Measured measure(Run run) {
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from the current size
    const long before = statusKilobytes("VmRSS");
    const auto start = Clock::now();
    run();
    return {secondsSince(start), statusKilobytes("VmHWM") - before};
}

// Marked vouchers with text in Chinese, numbers, dates and NULLs in every other row.
void fill(zv::odbc::Connection& db, int rows) {
    db.exec(
        "insert into foodin (分厂, 凭证号, MAC, 原粮品名, 收购性质, 水分, 容重, 等级, 杂质, 姓名, 身份证, "
        "地址, 车牌号, "
        "毛重, 皮重, 实际单价, 卸车费, 检验员, 凭证录入时间, 毛重时间, 皮重时间, 结算时间, 流程号, flag1) "
        "select '东山粮库', seq, '02:00:00:00:00:01', '小麦', '最低收购价', 13.5, 780.0, "
        "if(seq % 2 = 0, '二等', null), 0.8, concat('张', seq), '410101199001011234', "
        "if(seq % 3 = 0, null, concat('河南省郑州市第', seq, '号')), concat('豫A', seq), 30000 + seq % 1000, "
        "10000, 2.5, if(seq % 2 = 1, null, 25.00), '李检验', '2026-03-01 08:00:00', '2026-03-01 09:00:00', "
        "'2026-03-01 10:00:00', if(seq % 2 = 0, '2026-03-01 11:00:00', null), if(seq % 2 = 0, 4, 3), 1 "
        "from seq_1_to_" +
        std::to_string(rows));
}

// Marks `rows` vouchers, then times the anchor, the upload and (when asked) the processing; true when
// every row arrived where it should.
bool measureRows(transfer::testing::TransferSite& site, int rows, bool processing) {
    site.reset();
    fill(site.a, rows);

    // The anchor: dump the rows and load them into a scratch database.
    zv::odbc::testing::TestDatabase scratch;
    const auto& dbServer = site.branchA.server();
    const std::string options = "--no-defaults --socket=" + dbServer.socket.string() + " -uroot ";
    site.a.exec("create table `" + scratch.name() + "`.foodin like foodin");
    auto start = Clock::now();
    const std::string pipe = "mariadb-dump " + options + "--no-create-info " + site.branchA.name() +
                             " foodin | mariadb " + options + scratch.name();
    if (std::system(pipe.c_str()) != 0) {
        std::cerr << "dump and load failed\n";
        return false;
    }
    const double anchor = secondsSince(start);

    auto client = site.client(site.branchA);
    const Measured upload = measure([&] { transfer::testing::TransferSite::upload(client); });
    const auto arrived = site.count(site.c, "select count(*) from foodin_upload");
    const auto marked = site.count(site.a, "select count(*) from foodin where flag1=1");

    const auto loaded = site.count(site.a, "select count(*) from `" + scratch.name() + "`.foodin");
    std::printf("rows %d: dump and load %.2f s (%lld rows)\n"
                "  upload     %.2f s, ratio %.2f, peak memory added %ld kB (%lld rows arrived, %lld left "
                "marked)\n",
                rows, anchor, static_cast<long long>(loaded), upload.seconds, upload.seconds / anchor,
                upload.peakAddedKilobytes, static_cast<long long>(arrived), static_cast<long long>(marked));
    std::fflush(stdout);
    const bool uploaded = arrived == rows && marked == 0 && loaded == rows;
    if (!processing)
        return uploaded;

    auto server = site.server();
    const Measured processed = measure([&] { transfer::testing::TransferSite::process(server); });
    const auto live = site.count(site.c, "select count(*) from foodin");
    const auto waiting = site.count(site.c, "select count(*) from foodin_upload");
    std::printf("  processing %.2f s, ratio %.2f, peak memory added %ld kB (%lld rows live, %lld left)\n",
                processed.seconds, processed.seconds / anchor, processed.peakAddedKilobytes,
                static_cast<long long>(live), static_cast<long long>(waiting));
    std::fflush(stdout);

    auto other = site.client(site.branchB, "B");
    other->edtbegin->setDate(QDate(2026, 3, 1));
    other->edtend->setDate(QDate(2026, 3, 1));
    const Measured downloaded = measure([&] { transfer::testing::TransferSite::download(other); });
    const auto copied = site.count(site.b, "select count(*) from foodin");
    std::printf("  download   %.2f s, ratio %.2f, peak memory added %ld kB (%lld rows copied)\n",
                downloaded.seconds, downloaded.seconds / anchor, downloaded.peakAddedKilobytes,
                static_cast<long long>(copied));
    std::fflush(stdout);
    return uploaded && live == rows && waiting == 0 && copied == rows;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<int> sizes;
    bool processing = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "upload")
            processing = false;
        else
            sizes.push_back(std::stoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {10000, 100000};
    zv::forms::testing::testApplication();
    transfer::testing::TransferSite site;
    bool passed = true;
    for (const int rows : sizes)
        passed = measureRows(site, rows, processing) && passed;
    return passed ? 0 : 1;
}
