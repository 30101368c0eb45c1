/*
 * Tests the centre's processing run on the shared TransferSite. Each test resets the site, plants
 * upload rows through the v_<kind>_upload_from1 views the way a branch sends them, builds a server
 * program and calls process on it. It then checks the live, archive, upload-log and upload tables
 * together with the program's list, its log file and the dialogs shown. ScriptedDialogs is told of
 * each message a run is expected to show before that run starts. Cases cover empty runs,
 * replacement with archiving, rows without a voucher number, rollback on a refused statement, the
 * order of uploads of one voucher, batches, repeated sends, table statistics and failed logins.
 */
#include "TransferSite.h"
#include "forms/testing/test_application.h"

#include <gtest/gtest.h>

namespace transfer::testing {
namespace {

using zv::forms::testing::ScriptedDialogs;
using zv::odbc::Value;

// Every test works on the one site returned by shared(); SetUp resets it so a test never sees rows
// left by another.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::forms::testing::testApplication();
        site.reset();
    }

    // An upload row as HVclient sends it.
    void upload(const std::string& kind, const std::string& branch, int number,
                const std::map<std::string, Value>& columns = {}) {
        // emplace leaves keys the caller already gave untouched, so columns can override the
        // defaults. Otherwise a row gets flag1=1 and serial 900+number, e.g. number 2 gets 902,
        // which the live-row check below expects the centre to replace.
        std::map<std::string, Value> all = columns;
        all.emplace("flag1", 1);
        all.emplace("上传IP", "pc-10.0.0.9");
        all.emplace("流水号", 900 + number);
        TransferSite::addVoucher(site.c, "v_" + kind + "_upload_from1", branch, number, all);
    }
    // Gives one string per call, e.g. "A1:new,A3:live", ordered by branch then voucher, with '-'
    // for a null name. Passing columns renders another expression per row instead.
    std::string live(const std::string& columns = "concat(分厂, 凭证号, ':', ifnull(姓名, '-'))") {
        return site.c.queryText("select group_concat(" + columns + " order by 分厂, 凭证号) from foodin");
    }
    // Ordered by archive number, so the string follows the order in which old versions were
    // archived.
    std::string archived() {
        return site.c.queryText(
            "select group_concat(concat(分厂, 凭证号, ':', 姓名) order by 归档编号) from foodin_archive");
    }

    TransferSite& site = TransferSite::shared();
    ScriptedDialogs dialogs;
};

// With no uploads, each of the three kinds still reports once, and the list and the log file hold
// the same three lines.
TEST_F(ServerTest, NothingUploadedGivesOneLinePerKind) {
    auto server = site.server();
    site.process(server);
    const QString expected =
        "<t> 入库 检测到没有上传的数据。|<t> 出库 检测到没有上传的数据。|<t> 外购 检测到没有上传的数据。";
    EXPECT_EQ(withoutTimes(server.list()).join("|"), expected);
    EXPECT_EQ(withoutTimes(server.folder->logLines()).join("|"), expected);
}

TEST_F(ServerTest, UploadsReplaceLiveVersionsKeepingTheOldOnes) {
    site.addVoucher(site.c, "foodin", "A", 1, {{"姓名", "live"}});
    site.addVoucher(site.c, "foodin", "A", 3, {{"姓名", "live"}});
    // The value holds a quote and a trailing backslash, which must reach the live row unchanged.
    upload("foodin", "A", 1, {{"姓名", "new"}, {"地址", "O'Brien\\"}});    // replaces a live version
    upload("foodin", "A", 2, {{"姓名", "first"}});                         // not live yet
    upload("foodin", "B", 1, {{"姓名", "other branch"}});                  // same number, other branch
    upload("foodin", "A", 2, {{"姓名", "second"}, {"结算时间", Value()}}); // two pending uploads
    upload("foodout", "A", 5);
    auto server = site.server();
    site.process(server);

    // A2 shows "second" because the two pending uploads of A2 are applied in upload order; the
    // first went live and was then archived by the second.
    EXPECT_EQ(live(), "A1:new,A2:second,A3:live,B1:other branch");
    EXPECT_EQ(archived(), "A1:live,A2:first");
    EXPECT_EQ(site.c.queryText("select 地址 from foodin where 分厂='A' and 凭证号=1"), "O'Brien\\");
    // Rows carry flag1=1 and serials 900..999 on upload; neither may survive into a live row.
    EXPECT_EQ(
        site.count(site.c, "select count(*) from foodin where flag1 <> 0 or 流水号 between 900 and 999"), 0)
        << "live rows are unmarked and numbered by the centre";
    // The log keeps every upload in server serial order, the superseded A2 "first" included.
    EXPECT_EQ(site.c.queryText("select group_concat(姓名 order by 服务器流水号) from foodin_upload_log"),
              "new,first,other branch,second");
    EXPECT_EQ(
        site.count(
            site.c,
            "select count(*) from foodin_upload_log where 上传IP='pc-10.0.0.9' and 处理时间 is not null"),
        4);
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload") +
                  site.count(site.c, "select count(*) from foodout_upload"),
              0);
    EXPECT_EQ(site.count(site.c, "select count(*) from foodout where 分厂='A' and 凭证号=5"), 1);

    const QStringList lines = withoutTimes(server.folder->logLines());
    // Branch A has three foodin uploads (A1 and A2 twice) and B has one, hence "A,3" and "B,1".
    EXPECT_EQ(lines.join("|"),
              "<t> 入库 检测到4条上传的数据，其中：A,3条;B,1条; 正在处理...|处理结束。成功4条，失败0条。|"
              "<t> 出库 检测到1条上传的数据，其中：A,1条; 正在处理...|处理结束。成功1条，失败0条。|"
              "<t> 外购 检测到没有上传的数据。");
    EXPECT_EQ(server.list(), server.folder->logLines());
    EXPECT_EQ(dialogs.shown().size(), 0u);
}

// With the column made nullable, a row without a voucher number can't be processed. It stays in
// the upload table, each run reports its server serial, and it counts as neither success nor
// failure.
TEST_F(ServerTest, UploadWithoutVoucherNumberStaysAndIsReportedEveryRun) {
    site.c.exec("alter table foodin_upload modify 凭证号 int null");
    site.c.exec("insert into foodin_upload (分厂, 凭证号) values ('A', null)");
    const auto id = site.c.queryText("select 服务器流水号 from foodin_upload");
    auto server = site.server();
    site.process(server);
    site.process(server);
    EXPECT_EQ(withoutTimes(server.list()).filter("没有凭证号"),
              QStringList({"流水号" + QString::fromStdString(id) + "没有凭证号",
                           "流水号" + QString::fromStdString(id) + "没有凭证号"}));
    EXPECT_TRUE(server.list().filter("处理结束").join("|") ==
                "处理结束。成功0条，失败0条。|处理结束。成功0条，失败0条。");
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 1);
}

// A trigger that refuses one statement of the row's processing.
struct Refusal {
    const char* what;
    const char* trigger;
    const char* statementStart;
};

TEST_F(ServerTest, AFailureAtAnyStatementRollsTheRowBackAndKeepsIt) {
    // One refusal each for archiving, deleting the live row, inserting the new live row, logging
    // and deleting the upload row.
    const std::vector<Refusal> refusals = {
        {"archive", "before insert on foodin_archive", "insert into v_foodin_upload_log_a2( 流水号,分厂,"},
        {"live delete", "before delete on foodin", "delete from foodin where 凭证号=1 and 分厂='A'"},
        {"live insert", "before insert on foodin", "insert into v_foodin_add( 分厂,MAC,凭证号,"},
        {"log", "before insert on foodin_upload_log",
         "insert into v_foodin_upload_log_a1( 服务器流水号,上传时间,"},
        {"upload delete", "before delete on foodin_upload",
         "delete from foodin_upload where 服务器流水号 =  "},
    };
    site.addVoucher(site.c, "foodin", "A", 1, {{"姓名", "live"}});
    upload("foodin", "A", 1, {{"姓名", "new"}});
    auto server = site.server();
    // Each pass installs one trigger, runs, checks that nothing moved, then drops it; the same
    // upload row is retried every pass because each rollback kept it.
    for (const auto& refusal : refusals) {
        site.c.exec(std::string("create trigger refuse ") + refusal.trigger +
                    " for each row signal sqlstate '45000' set message_text = 'refused'");
        server->Memo1->clear();
        dialogs.expectMessage("");
        site.process(server);
        ASSERT_EQ(dialogs.shown().size(), 1u) << refusal.what;
        EXPECT_TRUE(dialogs.shown().back().text.startsWith(refusal.statementStart))
            << refusal.what << ": " << dialogs.shown().back().text.toStdString();
        EXPECT_EQ(server.list()[1], dialogs.shown().back().text) << refusal.what;
        EXPECT_EQ(server.list()[2], "处理结束。成功0条，失败1条。") << refusal.what;
        EXPECT_EQ(live(), "A1:live") << refusal.what;
        EXPECT_EQ(site.count(site.c, "select count(*) from foodin_archive"), 0) << refusal.what;
        EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload_log"), 0) << refusal.what;
        EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 1) << refusal.what;
        site.c.exec("drop trigger refuse");
        // Clearing the shown dialogs lets the check for exactly one dialog hold for every pass.
        const_cast<std::vector<zv::forms::testing::ShownDialog>&>(dialogs.shown()).clear();
    }
    // With no trigger left, the kept row finally goes through; the archive holds the old version
    // once, as every earlier archiving was rolled back.
    site.process(server);
    EXPECT_EQ(live(), "A1:new");
    EXPECT_EQ(archived(), "A1:live");
}

// The failing first upload of A1 holds back the later A1 upload, so both count as failures while
// A2 succeeds. After the bad row is corrected in place, the next run applies it and then the newer
// one, archiving the corrected version.
TEST_F(ServerTest, LaterUploadsOfAVoucherWaitWhileAnEarlierOneFails) {
    site.c.exec("create trigger refuse before insert on foodin for each row "
                "if new.姓名 = 'bad' then signal sqlstate '45000' set message_text = 'refused'; end if");
    upload("foodin", "A", 1, {{"姓名", "bad"}});
    upload("foodin", "A", 1, {{"姓名", "newest"}});
    upload("foodin", "A", 2, {{"姓名", "other voucher"}});
    auto server = site.server();
    dialogs.expectMessage("");
    site.process(server);
    EXPECT_EQ(live(), "A2:other voucher");
    const QStringList lines = withoutTimes(server.list());
    EXPECT_TRUE(lines[2].endsWith("等待同一凭证先前的上传处理成功。")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "处理结束。成功1条，失败2条。");
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 2);

    site.c.exec("update foodin_upload set 姓名 = 'fixed' where 姓名 = 'bad'");
    site.process(server);
    EXPECT_EQ(live(), "A1:newest,A2:other voucher");
    EXPECT_EQ(archived(), "A1:fixed");
}

TEST_F(ServerTest, ARefusedRowAmongManyLeavesTheOthersMoved) {
    // More rows than one batch holds, so that batches follow each other; one row is refused.
    const int rows = 2 * static_cast<int>(hvserver::UploadBatch::capacity) + 5;
    // Only multiples of three have a live version, so those uploads archive a row.
    site.c.exec("insert into foodin (分厂, 凭证号, 姓名) select 'A', seq, 'live' from seq_1_to_" +
                std::to_string(rows) + " where seq % 3 = 0");
    site.c.exec(
        "insert into v_foodin_upload_from1 (分厂, 凭证号, 姓名, flag1) select 'A', seq, concat('new', seq), "
        "1 from seq_1_to_" +
        std::to_string(rows));
    site.c.exec("create trigger refuse before insert on foodin for each row "
                "if new.姓名 = 'new249' then signal sqlstate '45000' set message_text = 'refused'; end if");
    auto server = site.server();
    dialogs.expectMessage("");
    site.process(server);

    EXPECT_EQ(withoutTimes(server.list()).filter("处理结束"),
              QStringList({"处理结束。成功" + QString::number(rows - 1) + "条，失败1条。"}));
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin where 姓名 like 'new%'"), rows - 1);
    EXPECT_EQ(site.c.queryText("select 姓名 from foodin where 凭证号=249"), "live");
    // 249 is a multiple of three, so its live row stays unreplaced and unarchived; hence one fewer
    // than rows/3 archived.
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_archive"), rows / 3 - 1);
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload_log"), rows - 1);
    EXPECT_EQ(site.c.queryText("select group_concat(凭证号) from foodin_upload"), "249");
    // The self-join finds any pair where a later upload got a smaller log number; none may exist.
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload_log l join foodin_upload_log m on "
                                 "m.服务器流水号 < l.服务器流水号 and m.日志编号 > l.日志编号"),
              0)
        << "logged in the order of the uploads";
}

// The batch is driven directly: the second A1 upload arrives after the row list was taken. The
// unique index is dropped so the database can't reject the duplicate, and the batch must notice it
// itself.
TEST_F(ServerTest, ABatchRefusesAVoucherWithAnotherPendingUpload) {
    upload("foodin", "A", 1, {{"姓名", "first"}});
    upload("foodin", "A", 2, {{"姓名", "alone"}});
    const auto first = site.count(site.c, "select min(服务器流水号) from foodin_upload");
    // The two uploads were inserted one after the other, so the second upload's serial is taken as
    // one above the first.
    const auto alone = first + 1;
    upload("foodin", "A", 1, {{"姓名", "second"}});                 // came after the rows were listed
    site.c.exec("alter table foodin drop index uk_foodin_voucher"); // the batch itself must notice
    hvserver::UploadBatch batch(site.c, transfer::voucherKinds[0]);
    const struct {
        std::vector<std::int64_t> rows;
        bool moved;
    } cases[] = {{{first, alone}, false}, {{alone}, true}};
    for (const auto& batchCase : cases) {
        {
            // The transaction is committed only when the batch reports it moved the rows; after a
            // refusal the scope ends uncommitted and the check expects no live row.
            zv::odbc::Transaction transaction(site.c);
            const bool moved = batch.run(batchCase.rows);
            EXPECT_EQ(moved, batchCase.moved) << batchCase.rows.size();
            if (moved)
                transaction.commit();
        }
        EXPECT_EQ(live(), batchCase.moved ? "A2:alone" : "") << batchCase.rows.size();
    }
}

// A page the branch sent again because the answer to its commit was lost: what is live already is
// processed as every upload row (archived, replaced, logged) and counted apart, alone (batch) or with
// another pending upload. A plate whose letter case or trailing blank changed is no repeat.
TEST_F(ServerTest, AVoucherSentAgainAsItIsLiveIsProcessedAndCountedAsRepeated) {
    // As the branch sends them: with the time stamp of their last change there.
    auto send = [&](int number, const char* name, const char* plate) {
        // The time stamp differs per voucher by its number in seconds and is the same on each
        // send, so an unchanged resend matches its live row.
        upload("foodin", "A", number,
               {{"姓名", name}, {"车牌号", plate}, {"时间戳", Value::dateTime({2026, 3, 1, 8, 0, number})}});
    };
    struct Sent {
        int number;
        const char* name;
        const char* plate;
    };
    const std::vector<Sent> first = {{1, "one", "京A1"},
                                     {2, "two", "京A2"},
                                     {3, "three", "京A3"},
                                     {5, "five", "京a12345"},
                                     {6, "six", "京B12345 "}};
    for (const auto& [number, name, plate] : first)
        send(number, name, plate);
    auto server = site.server();
    site.process(server);
    // Vouchers 1, both copies of 3, and the second 4 (live after the first 4) are repeats, 4 in
    // all. Vouchers 2 (changed name), the first 4, and 5 and 6 (plate case or trailing blank
    // changed) are ordinary successes, 4 in all.
    const std::vector<Sent> again = {
        {1, "one", "京A1"},  {2, "two changed", "京A2"}, {3, "three", "京A3"},    {3, "three", "京A3"},
        {4, "four", "京A4"}, {4, "four", "京A4"},        {5, "five", "京A12345"}, {6, "six", "京B12345"}};
    for (const auto& [number, name, plate] : again)
        send(number, name, plate);
    site.process(server);

    EXPECT_EQ(server.list().filter("处理结束").join("|").toStdString(),
              "处理结束。成功5条，失败0条。|处理结束。成功4条，失败0条。重复4条。");
    EXPECT_EQ(live(), "A1:one,A2:two changed,A3:three,A4:four,A5:five,A6:six");
    EXPECT_EQ(live("concat('[', 车牌号, ']')"), "[京A1],[京A2],[京A3],[京A4],[京A12345],[京B12345]");
    // Repeats are archived too, so the archive holds seven rows, 3 twice.
    EXPECT_EQ(archived(), "A1:one,A2:two,A3:three,A3:three,A4:four,A5:five,A6:six");
    EXPECT_EQ(site.c.queryText("select group_concat(姓名 order by 服务器流水号) from foodin_upload_log"),
              "one,two,three,five,six,one,two changed,three,three,four,four,five,six");
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 0);
    EXPECT_EQ(server.list(), server.folder->logLines());
    EXPECT_EQ(dialogs.shown().size(), 0u);
}

// An upload table that filled after its statistics were taken empty is measured afresh, so that the
// voucher lookups use their index instead of reading the whole table for every row.
TEST_F(ServerTest, ProcessingMeasuresAnUploadTableThatFilledSinceItWasEmpty) {
    // Turning off automatic recalculation and analyzing while empty leaves the statistics at zero
    // rows. After 40 uploads, only a fresh measurement by the processing run makes n_diff_pfx02
    // read 40.
    site.c.exec("alter table foodin_upload stats_auto_recalc=0");
    site.c.query("analyze table foodin_upload");
    for (int number = 1; number <= 40; ++number)
        upload("foodin", "A", number);
    auto server = site.server();
    site.process(server);
    EXPECT_EQ(site.count(site.c, "select count(*) from foodin"), 40);
    EXPECT_EQ(site.count(site.c, "select stat_value from mysql.innodb_index_stats where database_name="
                                 "database() and table_name='foodin_upload' and index_name="
                                 "'ix_foodin_upload_voucher' and stat_name='n_diff_pfx02'"),
              40);
}

TEST_F(ServerTest, WrongPasswordOrAccountShowsTheConnectionMessage) {
    // Each pass spoils one setting, first an encrypted wrong password, then an unknown user.
    for (const auto& [key, value] :
         {std::pair<const char*, std::string>{"passwd", zv::encryptString("not root's", "korvatum7!3")},
          {"user", "nobody"}}) {
        auto server = site.server();
        server.folder->writeConfig("Server", key, value);
        dialogs.expectMessage("数据库连接失败！");
        site.process(server);
        EXPECT_EQ(dialogs.pending(), 0u) << key;
        EXPECT_TRUE(server.list().isEmpty()) << key;
        // After the failed login the list stays empty and busy is back at zero.
        EXPECT_EQ(server->busy, 0) << key;
    }
}

} // namespace
} // namespace transfer::testing
