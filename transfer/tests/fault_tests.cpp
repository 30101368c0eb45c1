// A connection dropped at any statement of a run loses and duplicates nothing: the run goes on, on the
// connection opened again, or ends with one error box, and clean runs afterwards leave the centre's
// live vouchers equal to the branch's.
#include "TransferSite.h"
#include "forms/testing/dialogs_in_front.h"
#include "forms/testing/test_application.h"
#include "odbc/data_source.h"
#include "odbc/testing/dropping_proxy.h"

#include <chrono>
#include <gtest/gtest.h>

namespace transfer::testing {
namespace {

using zv::odbc::Value;
using zv::odbc::testing::DroppingProxy;
using Drop = DroppingProxy::Drop;

class FaultTest : public ::testing::TestWithParam<Drop> {
protected:
    void SetUp() override { zv::forms::testing::testApplication(); }

    // Points the program's data sources at the proxy. The commands it counts are the run's own: its
    // connections are never checked for being idle, so a drop is met by the statement.
    void throughProxy(const ProgramFolder& folder, std::initializer_list<const char*> dataSources,
                      std::initializer_list<zv::odbc::Connection*> connections) {
        folder.activate();
        for (const char* dsn : dataSources)
            zv::odbc::writeUserDataSource(dsn, {{"PORT", std::to_string(proxy.port())}});
        for (zv::odbc::Connection* c : connections)
            c->setIdleCheck(std::chrono::hours(24));
    }

    // Runs `run` with the connection dropped at command 1, 2, ... until a run passes every command;
    // `prepare` sets up the data before each run, `check` looks at the result of clean runs after it.
    void dropAtEveryCommand(const std::function<void()>& prepare, const std::function<void()>& run,
                            const std::function<void()>& check) {
        int command = 1;
        for (;; ++command) {
            site.reset();
            prepare();
            zv::forms::testing::RecordingDialogs dialogs;
            proxy.arm(command, GetParam());
            run();
            proxy.disarm();
            if (!proxy.fired()) {
                EXPECT_EQ(dialogs.texts.size(), 0u) << "clean run";
                break;
            }
            EXPECT_LE(dialogs.texts.size(), 1u) << "at most one box at command " << command;
            const std::size_t told = dialogs.texts.size();
            run();
            EXPECT_EQ(dialogs.texts.size(), told) << "a clean run after the drop at command " << command;
            SCOPED_TRACE("dropped at command " + std::to_string(command));
            check();
            if (HasFailure())
                return;
        }
        EXPECT_GT(command, 10) << "the runs pass through the proxy";
    }

    TransferSite& site = TransferSite::shared();
    DroppingProxy proxy{site.centre.server().port};
};

TEST_P(FaultTest, UploadRun) {
    auto client = site.client(site.branchA);
    throughProxy(*client.folder, {"food", "foodServer"}, {&client->adoServer, &client->adoLocal});
    auto server = site.server();
    auto prepare = [&] {
        for (int number = 1; number <= 3; ++number)
            site.addVoucher(site.a, "foodin", "A", number,
                            {{"flag1", 1}, {"姓名", "张" + std::to_string(number)}});
        // The same unmarked voucher on both sides, with one time stamp.
        const std::map<std::string, zv::odbc::Value> present{{"flag1", 0},
                                                             {"时间戳", std::string("2026-01-02 03:04:05")}};
        site.addVoucher(site.a, "foodin", "A", 4, present);
        site.addVoucher(site.c, "foodin", "A", 4, present);
        site.addVoucher(site.a, "foodotherin", "A", 1,
                        {{"flag1", 1}, {"实际单价", *zv::Decimal::parse("2.5")}});
    };
    auto run = [&] {
        site.upload(client);
    };
    auto check = [&] {
        zv::forms::testing::ScriptedDialogs quiet;
        site.process(server);
        EXPECT_EQ(site.count(site.a, "select count(*) from foodin where flag1=1") +
                      site.count(site.a, "select count(*) from foodotherin where flag1=1"),
                  0);
        for (const auto& kind : voucherKinds) {
            expectSameRows(site.vouchers(site.c, kind.table), site.vouchers(site.a, kind.table), kind.table);
            EXPECT_EQ(site.count(site.c, std::string("select count(*) from ") + kind.uploadTable), 0);
        }
    };
    dropAtEveryCommand(prepare, run, check);
}

TEST_P(FaultTest, ProcessingRun) {
    auto server = site.server();
    throughProxy(*server.folder, {"food"}, {&server->ado});
    auto upload = [&](int number, const std::string& name) {
        site.addVoucher(site.c, "v_foodin_upload_from1", "A", number,
                        {{"flag1", 1}, {"姓名", name}, {"流水号", number}});
    };
    auto prepare = [&] {
        site.addVoucher(site.c, "foodin", "A", 1, {{"姓名", "live"}});
        upload(1, "new");
        upload(2, "first");
        upload(2, "second");
        upload(3, "third");
        upload(4, "fourth");
    };
    auto run = [&] {
        site.process(server);
    };
    auto check = [&] {
        EXPECT_EQ(
            site.c.queryText("select group_concat(concat(凭证号, 姓名, flag1) order by 凭证号) from foodin"),
            "1new0,2second0,3third0,4fourth0");
        EXPECT_EQ(
            site.c.queryText(
                "select group_concat(concat(凭证号, 姓名) order by 凭证号, 归档编号) from foodin_archive"),
            "1live,2first");
        EXPECT_EQ(site.c.queryText("select group_concat(姓名 order by 服务器流水号) from foodin_upload_log"),
                  "new,first,second,third,fourth");
        EXPECT_EQ(site.count(site.c, "select count(*) from foodin_upload"), 0);
    };
    dropAtEveryCommand(prepare, run, check);
}

INSTANTIATE_TEST_SUITE_P(Drop, FaultTest, ::testing::Values(Drop::Before, Drop::After), [](const auto& info) {
    return info.param == Drop::Before ? "BeforeTheServerRunsIt" : "AfterItRanBeforeTheReply";
});

} // namespace
} // namespace transfer::testing
