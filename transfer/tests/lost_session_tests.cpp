// A session the server keeps after a cut it did not notice, in the middle of a transaction: the server
// ends the session of a program that never comes back within the statements' time-out, and the
// program that lost it ends it at its next run, so that no run waits behind its locks for long.
#include "TransferSite.h"
#include "forms/testing/dialogs_in_front.h"
#include "forms/testing/test_application.h"
#include "odbc/data_source.h"
#include "odbc/testing/dropping_proxy.h"
#include "testing/wait_scale.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace transfer::testing {
namespace {

using zv::odbc::testing::DroppingProxy;

constexpr int vouchers = 300; // two pages of an upload, two batches of a processing run

class LostSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        zv::forms::testing::testApplication();
        site.reset();
        proxy.leaveServerSessions(true);
    }

    // `dataSource` of the program leads through the proxy; its statements time out after `seconds`.
    void throughProxy(const ProgramFolder& folder, const char* dataSource, int seconds) {
        folder.activate();
        folder.writeConfig("Server", "timeout", std::to_string(seconds));
        zv::odbc::writeUserDataSource(dataSource, {{"PORT", std::to_string(proxy.port())}});
    }

    // Once the run has done its first page, the next COMMIT through the proxy never reaches the server:
    // the program's connection closes, its session stays open with the page's transaction.
    template <typename Window>
    void cutAtSecondCommit(Program<Window>& program) {
        QObject::connect(program->pgb, &QProgressBar::valueChanged, program.window.get(), [this](int done) {
            if (done >= 200 && !armed) {
                armed = true;
                proxy.armAt("commit", DroppingProxy::Drop::Before);
            }
        });
    }

    // Vouchers 1..300 of branch A in `table` through `db`.
    static void fill(zv::odbc::Connection& db, const std::string& table) {
        db.exec("insert into " + table +
                " (分厂, 凭证号, 姓名, flag1) select 'A', seq, concat('张', seq), 1 from "
                "seq_1_to_" +
                std::to_string(vouchers));
    }
    std::int64_t count(const std::string& sql) { return TransferSite::count(site.c, sql); }

    // Runs `run`; the time it took.
    static qint64 timed(const std::function<void()>& run) {
        QElapsedTimer clock;
        clock.start();
        run();
        return clock.elapsed();
    }

    TransferSite& site = TransferSite::shared();
    DroppingProxy proxy{site.centre.server().port};
    bool armed = false;
};

// The branch's session at the centre holds the second page's rows: the server ends it within the
// time-out, and the processing run that waited for it finishes the first page.
TEST_F(LostSessionTest, AnUploadCutMidPageHoldsUpProcessingNoLongerThanTheTimeout) {
    const int timeout = zv::scaledWait(4);
    fill(site.a, "foodin");
    auto client = site.client(site.branchA);
    throughProxy(*client.folder, "foodServer", timeout);
    cutAtSecondCommit(client);
    zv::forms::testing::RecordingDialogs dialogs;
    site.upload(client);
    ASSERT_TRUE(proxy.fired());
    ASSERT_EQ(dialogs.texts.size(), 1u);

    auto server = site.server();
    const qint64 elapsed = timed([&] { site.process(server); });
    EXPECT_EQ(dialogs.texts.size(), 1u) << dialogs.texts.back().toStdString();
    EXPECT_EQ(count("select count(*) from foodin"), 200);
    EXPECT_EQ(count("select count(*) from foodin_upload"), 0);
    // The time-out, and room for a loaded machine; the database's own wait for an idle session is hours.
    EXPECT_LT(elapsed, (timeout + 30) * 1000);

    site.upload(client);
    site.process(server);
    EXPECT_EQ(dialogs.texts.size(), 1u) << dialogs.texts.back().toStdString();
    expectSameRows(site.vouchers(site.c, "foodin"), site.vouchers(site.a, "foodin"), "live");
}

// HVserver's own session holds the second batch's rows; its next run ends it at once instead of
// waiting for the server to end it after the (long) time-out.
TEST_F(LostSessionTest, TheNextProcessingRunEndsTheSessionTheLastOneLost) {
    const int timeout = 120;
    fill(site.c, "v_foodin_upload_from1");
    auto server = site.server();
    throughProxy(*server.folder, "food", timeout);
    cutAtSecondCommit(server);
    zv::forms::testing::RecordingDialogs dialogs;
    site.process(server);
    ASSERT_TRUE(proxy.fired());
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(count("select count(*) from foodin"), 200);

    const qint64 elapsed = timed([&] { site.process(server); });
    EXPECT_EQ(dialogs.texts.size(), 1u) << dialogs.texts.back().toStdString();
    EXPECT_EQ(count("select count(*) from foodin"), vouchers);
    EXPECT_EQ(count("select count(*) from foodin_upload_log"), vouchers);
    EXPECT_EQ(count("select count(*) from foodin_upload"), 0);
    EXPECT_LT(elapsed, timeout * 1000 / 2) << "waited for the server to end the lost session";
}

// A lost session still running a statement is waited for, longer than the connection's own next use
// waits, and ended once it has run; a session of another connection is left alone.
TEST_F(LostSessionTest, ASessionStillRunningAStatementIsEndedOnlyOnceItHasRun) {
    const int runs = 8; // seconds: longer than a connection ends a lost session on its own
    auto attributes = site.centre.server().attributes(site.centre.name());
    zv::odbc::Connection other(zv::odbc::connectionString(attributes));
    std::erase_if(attributes, [](const auto& attribute) { return attribute.first == "PORT"; });
    attributes.emplace_back("PORT", std::to_string(proxy.port()));
    zv::odbc::Connection lost(zv::odbc::connectionString(attributes));
    site.c.exec("create or replace table lost_statement (slept int)");
    const auto lostId = lost.queryValue("select connection_id()")->integer();
    const auto otherId = other.queryValue("select connection_id()")->integer();
    const std::string statement = "insert into lost_statement select sleep(" + std::to_string(runs) + ")";
    proxy.armAt(statement, DroppingProxy::Drop::Passed);
    {
        zv::odbc::SessionScope sameSession(lost); // not run again
        EXPECT_THROW(lost.exec(statement), zv::odbc::Error);
    }
    ASSERT_TRUE(proxy.fired());
    ASSERT_EQ(lost.lostSessions().size(), 1u);
    auto sessions = [&](const std::string& condition, std::int64_t id) {
        return TransferSite::count(
            site.c, "select count(*) from information_schema.processlist where id=? and " + condition, {id});
    };
    QDeadlineTimer bound(zv::scaledWait(30000));
    while (sessions("info like 'insert into lost_statement%'", lostId) == 0 && !bound.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(sessions("info like 'insert into lost_statement%'", lostId), 1);

    lost.endLostSessions(std::chrono::seconds(60));
    EXPECT_EQ(sessions("true", lostId), 0) << "ended once it had run";
    EXPECT_TRUE(lost.lostSessions().empty());
    EXPECT_EQ(count("select count(*) from lost_statement where slept=0"), 1)
        << "the statement ran to its end";
    EXPECT_EQ(sessions("command='Sleep'", otherId), 1) << "another connection's session";
    site.c.exec("drop table lost_statement");
}

} // namespace
} // namespace transfer::testing
