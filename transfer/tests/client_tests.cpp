/*
 * Tests of HVclient against the shared site, with HVserver in the last one: uploading marked rows
 * to the centre and clearing their marks, a row changed while it is being sent, a lock held by
 * another terminal, paging with a row-by-row fallback, connection and account failures, the busy
 * flag, downloading a date range, and a full cycle from branch A through the centre to branch B.
 * Every test starts from site.reset() inside the test application, and message boxes go to
 * scripted dialogs that check what was expected. Lines of the list and the log are compared after
 * withoutTimes().
 */
#include "TransferSite.h"
#include "forms/testing/test_application.h"
#include "host_address.h"
#include "odbc/data_source.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace transfer::testing {
namespace {

using zv::forms::testing::ScriptedDialogs;
using zv::odbc::DateTime;
using zv::odbc::Value;

class ClientTest : public ::testing::Test {
protected:
    // The test application must exist before any window is created; reset() clears the rows,
    // triggers and changed tables that the previous test left behind.
    void SetUp() override {
        zv::forms::testing::testApplication();
        site.reset();
    }
    TransferSite& site = TransferSite::shared();
    // Answers the programs' message boxes: expectMessage queues one, pending() counts those not
    // yet shown, and shown() lists those that appeared.
    ScriptedDialogs dialogs;
};

TEST_F(ClientTest, UploadSendsMarkedRowsIntactAndClearsTheirMarks) {
    // A row the centre refuses, a row of NULLs of every type, quotes and a trailing backslash.
    site.c.exec(
        "alter table foodin_upload add constraint refused check (车牌号 is null or 车牌号 <> '拒收')");
    // Voucher 4 is unmarked (flag1 0), so it must not be sent; vouchers 1 to 3 are the three rows
    // the first expected line counts.
    site.addVoucher(site.a, "foodin", "A", 1,
                    {{"flag1", 1}, {"姓名", "O'Brien\\"}, {"地址", ""}, {"车牌号", "null"}});
    site.addVoucher(site.a, "foodin", "A", 2,
                    {{"flag1", 1},
                     {"水分", Value()},
                     {"皮重时间", Value()},
                     {"毛重", Value()},
                     {"是否重新毛重", Value()}});
    // The check constraint added above makes the centre refuse this row, which gives the "失败1条"
    // and the statement line.
    site.addVoucher(site.a, "foodin", "A", 3, {{"flag1", 1}, {"车牌号", "拒收"}});
    site.addVoucher(site.a, "foodin", "A", 4, {{"flag1", 0}});
    site.addVoucher(site.a, "foodotherin", "A", 7,
                    {{"flag1", 1},
                     {"实际单价", *zv::Decimal::parse("2.5")},
                     {"皮重时间", Value::dateTime({2026, 3, 1, 8, 0, 0})}});
    auto client = site.client(site.branchA);
    site.upload(client);

    const QStringList expected = {
        "<t> 入库 检测到3条数据需要上传，正在处理...",
        "",
        "本次上传结束！成功2条，失败1条。",
        "<t> 出库 检测到没有数据需要上传。",
        "<t> 外购 检测到1条数据需要上传，正在处理...",
        "本次上传结束！成功1条，失败0条。",
    };
    // The same six lines must appear both in log.txt and in the window's list.
    for (const QStringList& lines : {withoutTimes(client.folder->logLines()), withoutTimes(client.list())}) {
        ASSERT_EQ(lines.size(), expected.size()) << lines.join("\n").toStdString();
        for (int i = 0; i < lines.size(); ++i)
            if (i != 1) {
                EXPECT_EQ(lines[i], expected[i]);
            }
        EXPECT_TRUE(lines[1].startsWith(
            "insert into v_foodin_upload_from1 ( 上传时间,上传IP,流水号,分厂,MAC,凭证号,"))
            << lines[1].toStdString();
        // ",'A',null,3," is the refused row's 分厂, a NULL MAC and 凭证号 3, in the column order the
        // prefix shows.
        EXPECT_TRUE(lines[1].contains(",'A',null,3,") && lines[1].contains("'拒收'"))
            << lines[1].toStdString();
    }

    // Every column arrives as it was, 流水号 and 时间戳 too; marks cleared where the centre took the row.
    auto columns = site.a.query("select * from foodin limit 0").columns;
    std::string list;
    for (const auto& column : columns)
        if (column.name != "flag1")
            list += (list.empty() ? "" : ",") + column.name;
    expectSameRows(site.c.query("select " + list + " from foodin_upload order by 凭证号"),
                   site.a.query("select " + list + " from foodin where 凭证号 in (1,2) order by 凭证号"),
                   "uploaded");
    // The quote and the trailing backslash arrive as written, and the text "null" stays text
    // rather than becoming NULL.
    EXPECT_EQ(site.c.queryText("select 姓名 from foodin_upload where 凭证号=1"), "O'Brien\\");
    EXPECT_EQ(site.c.queryText("select 车牌号 from foodin_upload where 凭证号=1"), "null");
    EXPECT_EQ(
        site.count(site.c,
                   "select count(*) from foodin_upload where 凭证号=2 and 水分 is null and 皮重时间 is null "
                   "and 毛重 is null and 是否重新毛重 is null"),
        1);
    // Every uploaded row carries this host's address, and both rows carry an upload time from the
    // last minute.
    EXPECT_EQ(site.c.queryText("select distinct 上传IP from foodin_upload"), hostAddress());
    EXPECT_EQ(
        site.count(site.c, "select count(*) from foodin_upload where 上传时间 >= now() - interval 1 minute"),
        2);
    EXPECT_EQ(site.c.queryText("select 实际单价 from foodotherin_upload"), "2.5");
    EXPECT_EQ(site.c.queryText("select 皮重时间 from foodotherin_upload"), "2026-03-01 08:00:00");
    // Only voucher 3 stays marked: it was refused, and voucher 4 was never marked.
    EXPECT_EQ(site.a.queryText("select group_concat(凭证号 order by 凭证号) from foodin where flag1=1"), "3");
    EXPECT_EQ(site.count(site.a, "select count(*) from foodotherin where flag1=1"), 0);
    EXPECT_EQ(site.count(site.a, "select count(*) from foodin where 时间戳 is null"), 0);
    // The busy flag is back to 0 once the run ends.
    EXPECT_EQ(client->busy, 0);
    EXPECT_EQ(dialogs.shown().size(), 0u);

    // The next run sends only the refused row again.
    site.upload(client);
    // The second run sends voucher 3 again and it is refused again, so the centre still holds 2
    // rows.
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 2);
    EXPECT_EQ(withoutTimes(client.list()).mid(6, 3).join("|"),
              "<t> 入库 检测到1条数据需要上传，正在处理...|" + client.list()[1] +
                  "|本次上传结束！成功0条，失败1条。");
}

// The trigger on the centre changes the branch row of voucher 2 during the upload's own insert,
// which works because both databases are on one server.
TEST_F(ClientTest, ARowChangedWhileOnItsWayStaysMarked) {
    // Another terminal settles voucher 2 the moment the centre takes it.
    site.c.exec("create trigger settle_meanwhile after insert on foodin_upload for each row "
                "update `" +
                site.branchA.name() +
                "`.foodin set 结算时间 = '2026-03-02 09:00:00', 流程号 = 4 "
                "where 流水号 = new.流水号 and new.凭证号 = 2");
    for (int number : {1, 2, 3})
        site.addVoucher(site.a, "foodin", "A", number, {{"flag1", 1}, {"流程号", 3}});
    auto client = site.client(site.branchA);
    site.upload(client);
    // All three went in, but voucher 2 changed after it was read, so it keeps its mark.
    EXPECT_EQ(site.a.queryText("select group_concat(凭证号) from foodin where flag1=1"), "2");
    EXPECT_EQ(withoutTimes(client.list())[1], "本次上传结束！成功3条，失败0条。");

    site.c.exec("drop trigger settle_meanwhile");
    // With the trigger gone, voucher 2 is sent again, and the centre's newest upload row for it
    // (highest 服务器流水号) carries the changed 流程号 4.
    site.upload(client);
    EXPECT_EQ(site.count(site.a, "select count(*) from foodin where flag1=1"), 0);
    EXPECT_EQ(site.c.queryText(
                  "select 流程号 from foodin_upload where 凭证号=2 order by 服务器流水号 desc limit 1"),
              "4");
}

// A terminal of the branch holds a marked row while the run clears the page's marks: the clearing
// gives up waiting (a four-second time-out waits a second for a lock; the server ends that wait within
// two seconds) and runs again under the retry rule.
TEST_F(ClientTest, MarksAreClearedOnceAnotherTerminalLetsGoOfTheirRow) {
    for (int number : {1, 2, 3})
        site.addVoucher(site.a, "foodin", "A", number, {{"flag1", 1}});
    auto client = site.client(site.branchA);
    client.folder->writeConfig("Server", "timeout", "4");
    // Another connection updates voucher 2 in an open transaction, which holds that row's lock
    // until the commit 2.5 seconds later.
    zv::odbc::Connection other = site.branchA.connect();
    other.begin();
    other.exec("update foodin set 地址=地址 where 凭证号=2");
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        other.commit();
    });
    site.upload(client);
    // Joined only after the upload returns, so the lock is released while the run is still going.
    commitLater.join();
    EXPECT_EQ(withoutTimes(client.list())[1], "本次上传结束！成功3条，失败0条。");
    EXPECT_EQ(site.count(site.a, "select count(*) from foodin where flag1=1"), 0);
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 3);
    EXPECT_EQ(dialogs.shown().size(), 0u);
}

TEST_F(ClientTest, ManyRowsGoInPagesAndARefusedPageGoesRowByRow) {
    site.c.exec(
        "alter table foodout_upload add constraint refused check (车牌号 is null or 车牌号 <> '拒收')");
    // A refused row in the first and in the second page.
    const int page = hvclient::TfmClient::uploadPageRows;
    // Two full pages plus 7 rows make three pages. Were a page 100 rows, the rows would be 1 to
    // 207, the refused ones 50 and 150, and 250 would lie past the end, so there are exactly two
    // failures.
    const int rows = page * 2 + 7;
    const std::string refused = std::to_string(page / 2) + "," + std::to_string(page + page / 2);
    for (int number = 1; number <= rows; ++number)
        site.addVoucher(
            site.a, "foodout", "A", number,
            {{"flag1", 1}, {"车牌号", number % page == page / 2 ? "拒收" : "豫A" + std::to_string(number)}});
    auto client = site.client(site.branchA);
    site.upload(client);
    EXPECT_EQ(site.count(site.c, "select count(*) from foodout_upload"), rows - 2);
    EXPECT_EQ(site.a.queryText("select group_concat(凭证号 order by 凭证号) from foodout where flag1=1"),
              refused);
    // foodin and foodotherin have nothing to send, so the single end line is foodout's, and it
    // counts all pages together.
    EXPECT_EQ(withoutTimes(client.folder->logLines()).filter("本次上传结束").join(""),
              "本次上传结束！成功" + QString::number(rows - 2) + "条，失败2条。");
}

TEST_F(ClientTest, ConnectionAndAccountFailuresEndTheRunWithTheirMessage) {
    struct Case {
        const char* what;
        std::function<void(const ProgramFolder&)> spoil;
        const char* message;
    };
    // Each case spoils one setting in the folder of a new client and expects exactly one message
    // box.
    const std::vector<Case> cases = {
        {"no config.ini", [](const ProgramFolder& f) { std::filesystem::remove(f.path() / "config.ini"); },
         "服务器数据库连接失败！"},
        {"wrong server password",
         [](const ProgramFolder& f) {
             f.writeConfig("Server", "passwd", zv::encryptString("x", "korvatum7!3"));
         },
         "服务器数据库连接失败！"},
        {"password under another key",
         [](const ProgramFolder& f) { f.writeConfig("安全", "PasswordKey", "other"); },
         "服务器数据库连接失败！"},
        {"wrong branch password",
         [](const ProgramFolder& f) {
             f.writeConfig("Local", "passwd", zv::encryptString("x", "korvatum7!3"));
         },
         "本地数据库连接失败！"},
        {"another branch database account",
         [](const ProgramFolder& f) { f.writeConfig("Local", "user", "nobody"); }, "本地数据库连接失败！"},
        {"unknown account", [](const ProgramFolder& f) { f.writeConfig("Server", "u", "Z"); },
         "服务器校验失败！"},
        {"wrong account password",
         [](const ProgramFolder& f) {
             // The password differs from the right one only in letter case, so the check must
             // compare it exactly.
             f.writeConfig("Server", "pass", zv::encryptString("东山-PASS", "korvatum7!3"));
         },
         "服务器校验失败！"},
        {"injected account",
         [](const ProgramFolder& f) { f.writeConfig("Server", "u", "x' or '1'='1' -- "); },
         "服务器校验失败！"},
    };
    site.addVoucher(site.a, "foodin", "A", 1, {{"flag1", 1}});
    // A new client for each case keeps one case's spoiled config.ini out of the others. The
    // voucher stays marked throughout, so every case would have something to send.
    for (const auto& c : cases) {
        auto client = site.client(site.branchA);
        c.spoil(*client.folder);
        dialogs.expectMessage(c.message);
        site.upload(client);
        EXPECT_EQ(dialogs.pending(), 0u) << c.what << ": " << client.list().join("|").toStdString();
        EXPECT_TRUE(client.list().isEmpty()) << c.what;
        EXPECT_EQ(client->busy, 0) << c.what;
    }
    // No case got a row to the centre.
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 0);

    // The data source foodServer gets the configured server before every connection.
    auto client = site.client(site.branchA);
    client.folder->writeConfig("Server", "server", "127.0.0.2");
    dialogs.expectMessage("服务器数据库连接失败！");
    site.upload(client);
    // Read after the run, while this client's odbc.ini is still active: the run wrote the
    // configured server and the MariaDB driver into foodServer, even though the connection then
    // failed.
    EXPECT_EQ(zv::odbc::readDataSource("foodServer", "SERVER"), "127.0.0.2");
    EXPECT_EQ(zv::odbc::readDataSource("foodServer", "Driver"), zv::odbc::mariaDbDriver());
}

TEST_F(ClientTest, BusyWindowRefusesTimerAndDownload) {
    site.addVoucher(site.a, "foodin", "A", 1, {{"flag1", 1}});
    auto client = site.client(site.branchA);
    // With busy set, the timer does nothing, and download only shows its message, leaving the
    // button enabled and the marked row in place.
    client->busy = 1;
    client->Timer1Timer();
    EXPECT_TRUE(client.list().isEmpty());
    dialogs.expectMessage("数据还在上传，请等操作完毕之后再下载");
    site.download(client);
    EXPECT_TRUE(client->bbnDown->isEnabled());
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(site.count(site.a, "select count(*) from foodin where flag1=1"), 1);
    client->busy = 0;
    // Once busy is cleared, the same timer call uploads the row and clears its mark.
    client->Timer1Timer();
    EXPECT_EQ(site.count(site.a, "select count(*) from foodin where flag1=1"), 0);
}

TEST_F(ClientTest, DownloadCopiesTheRangesVouchersTheBranchLacks) {
    const auto at = [](int day, int hour) {
        return Value::dateTime({2026, 3, day, hour, 0, 0});
    };
    // Making 凭证号 nullable on the centre allows the row without a voucher number inserted below.
    site.c.exec("alter table foodin modify 凭证号 int null");
    site.addVoucher(site.c, "foodin", "A", 1, {{"皮重时间", at(1, 8)}, {"姓名", "tare in range"}});
    // The tare time falls outside the range, but the settlement time falls inside it, so this
    // voucher is downloaded.
    site.addVoucher(site.c, "foodin", "A", 2,
                    {{"皮重时间", at(27, 8)}, {"结算时间", at(2, 23)}, {"姓名", "settled"}});
    // A voucher of branch B in range is downloaded to A too.
    site.addVoucher(site.c, "foodin", "B", 3,
                    {{"皮重时间", at(2, 9)}, {"结算时间", at(2, 10)}, {"姓名", "both"}});
    // 3 March 00:00 still counts for an end date of 2 March, but 01:00 no longer does (voucher 5).
    site.addVoucher(site.c, "foodin", "A", 4, {{"皮重时间", at(3, 0)}, {"姓名", "midnight"}});
    site.addVoucher(site.c, "foodin", "A", 5, {{"皮重时间", at(3, 1)}, {"姓名", "after"}});
    site.addVoucher(site.c, "foodin", "A", 6, {{"皮重时间", at(1, 9)}, {"姓名", "centre version"}});
    site.addVoucher(site.c, "foodin", "A", 7, {{"皮重时间", at(1, 10)}, {"车牌号", "拒收"}});
    site.c.exec("insert into foodin (分厂, 凭证号, 皮重时间) values ('A', null, '2026-03-01 11:00:00')");
    site.addVoucher(site.c, "foodout", "A", 1, {{"皮重时间", at(2, 8)}, {"flag1", 1}});
    // Voucher 6 already exists on the branch, so the branch's version must survive the download.
    site.addVoucher(site.a, "foodin", "A", 6, {{"姓名", "branch version"}});
    site.a.exec("alter table foodin add constraint refused check (车牌号 is null or 车牌号 <> '拒收')");

    auto client = site.client(site.branchA);
    client->edtbegin->setDate(QDate(2026, 3, 2));
    // A begin date after the end date finds nothing for any of the three kinds.
    client->edtend->setDate(QDate(2026, 3, 1));
    site.download(client);
    EXPECT_EQ(withoutTimes(client.list()).join("|"),
              "<t> 入库 未检测到可下载数据。|<t> 出库 未检测到可下载数据。|<t> 外购 未检测到可下载数据。");

    client->Memo1->clear();
    client->edtbegin->setDate(QDate(2026, 3, 1));
    client->edtend->setDate(QDate(2026, 3, 2));
    site.download(client);
    const QStringList lines = withoutTimes(client.list());
    ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
    // Seven 入库 rows are found: 1, 2, 3, 4, 6, 7 and the one without a number. This gives 1 already
    // local (6), 4 downloaded (1 to 4) and 1 failed (7, refused by the branch's constraint), while
    // the numberless row gets its own line.
    EXPECT_EQ(lines[0], "<t> 入库 检测到7条数据可下载。正在下载...");
    EXPECT_TRUE(lines[1].startsWith("insert into v_foodin_add( 分厂,MAC,凭证号,") &&
                lines[1].contains("'拒收'"))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], " 入库 分厂A有一条没有凭证号的数据，未下载。");
    EXPECT_EQ(lines[3], "本地已有1条数据。下载成功4条数据，失败1条数据。");
    EXPECT_EQ(lines[4], "<t> 出库 检测到1条数据可下载。正在下载...");
    EXPECT_EQ(lines[5], "本地已有0条数据。下载成功1条数据，失败0条数据。");
    EXPECT_EQ(lines[6], "<t> 外购 未检测到可下载数据。");
    EXPECT_EQ(client.folder->logLines(), QStringList{client.list()[1]})
        << "only the refused statement is logged";

    EXPECT_EQ(site.a.queryText(
                  "select group_concat(concat(分厂, 凭证号, ':', 姓名) order by 分厂, 凭证号) from foodin"),
              "A1:tare in range,A2:settled,A4:midnight,A6:branch version,B3:both");
    // Every column of the downloaded vouchers must match the centre's, leaving out 6, which is the
    // branch's own version.
    expectSameRows(site.a.query("select * from v_foodin_add where 凭证号 <> 6 order by 分厂, 凭证号"),
                   site.c.query("select * from v_foodin_add where 凭证号 in (1,2,3,4) order by 分厂, 凭证号"),
                   "downloaded");
    EXPECT_EQ(site.a.queryText("select flag1 from foodout"), "1") << "the row keeps what the centre gave";
    EXPECT_TRUE(client->bbnDown->isEnabled());
}

TEST_F(ClientTest, CycleBranchAUploadsCentreProcessesBranchBDownloadsAndSendsNothingBack) {
    site.addVoucher(site.a, "foodin", "A", 1,
                    {{"flag1", 1}, {"皮重时间", Value::dateTime({2026, 3, 1, 8, 0, 0})}});
    site.addVoucher(site.a, "foodout", "A", 1,
                    {{"flag1", 1}, {"皮重时间", Value::dateTime({2026, 3, 1, 9, 0, 0})}});
    site.addVoucher(site.a, "foodotherin", "A", 1,
                    {{"flag1", 1}, {"结算时间", Value::dateTime({2026, 3, 1, 9, 0, 0})}});
    auto a = site.client(site.branchA);
    site.upload(a);
    auto server = site.server();
    // The server moves A's uploads into the centre's live tables, so that afterwards they match
    // A's vouchers in every kind.
    site.process(server);
    for (const char* table : {"foodin", "foodout", "foodotherin"})
        expectSameRows(site.vouchers(site.c, table), site.vouchers(site.a, table), table);

    auto b = site.client(site.branchB, "B");
    b->edtbegin->setDate(QDate(2026, 3, 1));
    b->edtend->setDate(QDate(2026, 3, 1));
    // B downloads 1 March, which covers all three of A's vouchers.
    site.download(b);
    for (const char* table : {"foodin", "foodout", "foodotherin"})
        expectSameRows(site.vouchers(site.b, table), site.vouchers(site.a, table), table);
    // B's upload must find nothing marked in any kind, so downloaded rows are not sent back.
    site.upload(b);
    EXPECT_EQ(withoutTimes(b.folder->logLines()).join("|"),
              "<t> 入库 检测到没有数据需要上传。|<t> 出库 检测到没有数据需要上传。|<t> 外购 "
              "检测到没有数据需要上传。");
    EXPECT_EQ(dialogs.shown().size(), 0u);
}

} // namespace
} // namespace transfer::testing
