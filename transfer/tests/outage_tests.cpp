// A link that stalls or goes down in the middle of an upload, a processing or a download run: the run
// ends with the error box within the statements' time-out, keeps what it did, and the next run
// finishes the work without losing or doubling a voucher. A link that only drops its connections is
// mended at once and told in the list and log.txt.
#include "TransferSite.h"
#include "forms/testing/dialogs_in_front.h"
#include "forms/testing/test_application.h"
#include "odbc/data_source.h"
#include "odbc/testing/dropping_proxy.h"
#include "testing/wait_scale.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace transfer::testing {
namespace {

using zv::odbc::testing::DroppingProxy;

constexpr int vouchers = 1000; // five pages of every run

enum class Outage { Stall, Down, Drop };
enum class Run { Upload, Processing, Download };

struct Case {
    Run run;
    Outage outage;
};

std::string nameOf(const Case& c) {
    const char* runs[] = {"Upload", "Processing", "Download"};
    const char* outages[] = {"LinkStalls", "LinkGoesDown", "ConnectionsDrop"};
    return std::string(runs[static_cast<int>(c.run)]) + "When" + outages[static_cast<int>(c.outage)];
}

class OutageTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        zv::forms::testing::testApplication();
        site.reset();
    }

    // The program's data sources lead through the proxy; its statements give up after two seconds (more
    // where the code runs slower, so that a page does not take that long on its own).
    void throughProxy(const ProgramFolder& folder, std::initializer_list<const char*> dataSources) {
        folder.activate();
        folder.writeConfig("Server", "timeout", std::to_string(timeout));
        for (const char* dsn : dataSources)
            zv::odbc::writeUserDataSource(dsn, {{"PORT", std::to_string(proxy.port())}});
    }

    // The outage begins when the run has done two pages.
    template <typename Window>
    void outageUnderWay(Program<Window>& program) {
        QObject::connect(program->pgb, &QProgressBar::valueChanged, program.window.get(), [this](int done) {
            if (done < 400 || begun)
                return;
            begun = true;
            switch (GetParam().outage) {
            case Outage::Stall:
                proxy.stall();
                break;
            case Outage::Down:
                proxy.shut();
                proxy.cut();
                break;
            case Outage::Drop:
                proxy.cut();
                break;
            }
        });
    }
    void linkBack() {
        proxy.resume();
        proxy.open();
    }

    // Runs `run` with the outage; the clean run after it must finish the work.
    template <typename Window>
    void runThroughOutage(Program<Window>& program, const std::function<void()>& run) {
        outageUnderWay(program);
        zv::forms::testing::RecordingDialogs dialogs;
        QElapsedTimer clock;
        clock.start();
        run();
        const qint64 elapsed = clock.elapsed();
        linkBack();
        ASSERT_TRUE(begun) << "the run passed the second page";
        const QStringList list = program.list();
        const QString reopened = "的连接曾中断，已重新连接。";
        if (GetParam().outage == Outage::Drop) {
            EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts.front().toStdString();
            for (const QStringList& lines : {list, program.folder->logLines()})
                EXPECT_TRUE(withoutTimes(lines).filter(reopened).value(0).startsWith("<t> 与"))
                    << lines.join("\n").toStdString();
        } else {
            // The run meets the outage at its next statement after the second page, on the branch's
            // database (HVclient), and says so in the box and in its line for the kind.
            const QString lost = QString("与%1的连接已断开或超过%2秒没有应答")
                                     .arg(GetParam().run == Run::Processing ? "数据库" : "本地数据库")
                                     .arg(timeout);
            const char* stops[] = {"<t> 本次上传中止：%1。成功400条，失败0条，其余600条下次上传。",
                                   "<t> 处理中止：%1。成功400条，失败0条。其余600条下次处理。",
                                   "<t> 本次下载中止：%1。本地已有0条数据。下载成功400条数据，失败0条数据。"};
            const QString stop = QString(stops[static_cast<int>(GetParam().run)]).arg(lost);
            ASSERT_EQ(dialogs.texts.size(), 1u);
            EXPECT_EQ(dialogs.texts.front(), lost + "，本次处理已停止，下次将重新处理。");
            EXPECT_EQ(withoutTimes(list).filter("中止").join("|"), stop);
            if (GetParam().run != Run::Download) {
                EXPECT_EQ(withoutTimes(program.folder->logLines()).filter("中止").join("|"), stop);
            }
            // The time-out, a second one for the opening again, and room for a loaded machine.
            EXPECT_LT(elapsed, zv::scaledWait(30000)) << "the run ended after the time-out";
        }
        program->Memo1->clear();
        run();
        EXPECT_EQ(dialogs.texts.size(), GetParam().outage == Outage::Drop ? 0u : 1u) << "a clean run";
    }

    // Vouchers 1..1000 of branch A in `table` through `db`, tared on 1 March 2026.
    static void fill(zv::odbc::Connection& db, const std::string& table, int flag1) {
        db.exec("insert into " + table +
                    " (分厂, 凭证号, 姓名, 皮重时间, flag1) select 'A', seq, concat('张', seq), "
                    "'2026-03-01 08:00:00', ? from seq_1_to_" +
                    std::to_string(vouchers),
                {flag1});
    }
    std::int64_t count(zv::odbc::Connection& db, const std::string& sql) {
        return TransferSite::count(db, sql);
    }

    TransferSite& site = TransferSite::shared();
    DroppingProxy proxy{site.centre.server().port};
    bool begun = false;
    const int timeout = zv::scaledWait(2);
};

TEST_P(OutageTest, RunEndsOrGoesOnAndTheNextFinishesTheWork) {
    switch (GetParam().run) {
    case Run::Upload: {
        fill(site.a, "foodin", 1);
        auto client = site.client(site.branchA);
        throughProxy(*client.folder, {"food", "foodServer"});
        runThroughOutage(client, [&] { site.upload(client); });
        EXPECT_EQ(count(site.a, "select count(*) from foodin where flag1=1"), 0);
        auto server = site.server();
        site.process(server);
        expectSameRows(site.vouchers(site.c, "foodin"), site.vouchers(site.a, "foodin"), "live");
        // The second page's marks were not cleared when the link failed: the clean run sent it again,
        // and its rows replaced themselves, each upload logged.
        const int again = GetParam().outage == Outage::Drop ? 0 : 200;
        EXPECT_EQ(count(site.c, "select count(*) from foodin_upload_log"), vouchers + again);
        EXPECT_EQ(count(site.c, "select count(*) from foodin_archive"), again);
        EXPECT_EQ(server.list().filter("处理结束").join("|"),
                  again == 0 ? "处理结束。成功1000条，失败0条。"
                             : "处理结束。成功1000条，失败0条。重复200条。");
        break;
    }
    case Run::Processing: {
        fill(site.c, "v_foodin_upload_from1", 1);
        auto server = site.server();
        throughProxy(*server.folder, {"food"});
        runThroughOutage(server, [&] { site.process(server); });
        EXPECT_EQ(count(site.c, "select count(*) from foodin where flag1=0"), vouchers);
        EXPECT_EQ(count(site.c, "select count(*) from foodin_upload_log"), vouchers);
        EXPECT_EQ(count(site.c, "select count(*) from foodin_archive"), 0);
        EXPECT_EQ(count(site.c, "select count(*) from foodin_upload"), 0);
        break;
    }
    case Run::Download: {
        fill(site.c, "foodin", 0);
        auto client = site.client(site.branchA);
        throughProxy(*client.folder, {"food", "foodServer"});
        client->edtbegin->setDate(QDate(2026, 3, 1));
        client->edtend->setDate(QDate(2026, 3, 1));
        runThroughOutage(client, [&] { site.download(client); });
        expectSameRows(site.vouchers(site.a, "foodin"), site.vouchers(site.c, "foodin"), "downloaded");
        const QStringList closing = client.list().filter("本地已有");
        ASSERT_EQ(closing.size(), 1);
        EXPECT_EQ(closing.front().section("本地已有", 1).section("条", 0, 0).toInt() +
                      closing.front().section("下载成功", 1).section("条", 0, 0).toInt(),
                  vouchers)
            << "the clean run counts every voucher once";
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outages, OutageTest,
    ::testing::Values(Case{Run::Upload, Outage::Stall}, Case{Run::Upload, Outage::Down},
                      Case{Run::Upload, Outage::Drop}, Case{Run::Processing, Outage::Stall},
                      Case{Run::Processing, Outage::Down}, Case{Run::Processing, Outage::Drop},
                      Case{Run::Download, Outage::Stall}, Case{Run::Download, Outage::Down},
                      Case{Run::Download, Outage::Drop}),
    [](const auto& info) { return nameOf(info.param); });

} // namespace
} // namespace transfer::testing
