// The transfer programs across a restart of the database server: a run goes on, on the connections
// opened again, and an outage is told once per program.
#include "TransferSite.h"
#include "forms/testing/test_application.h"
#include "odbc/testing/private_server.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace transfer::testing {
namespace {

using zv::forms::testing::ScriptedDialogs;

class Reconnect : public ::testing::Test {
protected:
    // The server first: the site's databases live there.
    static void SetUpTestSuite() {
        server = new zv::odbc::testing::PrivateServer;
        site = new TransferSite;
    }
    static void TearDownTestSuite() {
        delete site;
        delete server;
    }
    void SetUp() override {
        zv::forms::testing::testApplication();
        site->reset();
        site->addVoucher(site->a, "foodin", "A", 1, {{"flag1", 1}, {"姓名", "张三"}});
        site->addVoucher(site->c, "v_foodin_upload_from1", "A", 2,
                         {{"flag1", 1}, {"姓名", "李四"}, {"流水号", 2}, {"上传IP", "pc-1"}});
    }

    // Restarts the server once, when the program's list shows that its run is under way. The run's
    // statements meet the drop themselves, as when the server is back within the connections'
    // idle-check pause.
    template <typename Window>
    void restartWhenUnderWay(Program<Window>& program, std::vector<zv::odbc::Connection*> connections) {
        auto restarted = std::make_shared<bool>(false);
        QObject::connect(program->Memo1, &QPlainTextEdit::textChanged, program.window.get(),
                         [&program, restarted, connections] {
                             if (!*restarted && program->Memo1->toPlainText().contains("正在处理")) {
                                 *restarted = true;
                                 for (zv::odbc::Connection* c : connections)
                                     c->setIdleCheck(std::chrono::hours(24));
                                 server->restart();
                             }
                         });
    }
    std::int64_t count(zv::odbc::Connection& db, const char* sql) { return TransferSite::count(db, sql); }

    static inline zv::odbc::testing::PrivateServer* server = nullptr;
    static inline TransferSite* site = nullptr;
    ScriptedDialogs dialogs;
};

TEST_F(Reconnect, ARunCutByARestartGoesOnToItsEnd) {
    auto hvserver = site->server();
    restartWhenUnderWay(hvserver, {&hvserver->ado});
    site->process(hvserver);
    EXPECT_EQ(site->c.queryText("select 姓名 from foodin where 凭证号=2"), "李四");
    EXPECT_EQ(count(site->c, "select count(*) from foodin_upload"), 0);

    auto hvclient = site->client(site->branchA);
    restartWhenUnderWay(hvclient, {&hvclient->adoServer, &hvclient->adoLocal});
    site->upload(hvclient);
    EXPECT_EQ(count(site->c, "select count(*) from foodin_upload where 姓名='张三'"), 1);
    EXPECT_EQ(count(site->a, "select count(*) from foodin where flag1=1"), 0);
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().text.toStdString();
}

TEST_F(Reconnect, WhileTheServerIsDownEachProgramTellsItOnceAndWorksWhenItIsBack) {
    auto hvserver = site->server();
    auto hvclient = site->client(site->branchA);
    server->stop();
    dialogs.expectMessage("数据库连接失败！");
    site->process(hvserver);
    site->process(hvserver);
    dialogs.expectMessage("服务器数据库连接失败！");
    site->upload(hvclient);
    site->upload(hvclient);
    EXPECT_EQ(dialogs.shown().size(), 2u);
    EXPECT_TRUE(hvserver.list().back().endsWith("数据库连接失败！"));
    EXPECT_TRUE(hvclient.list().back().endsWith("服务器数据库连接失败！"));

    server->start();
    site->process(hvserver);
    site->upload(hvclient);
    EXPECT_EQ(count(site->c, "select count(*) from foodin"), 1);
    EXPECT_EQ(count(site->c, "select count(*) from foodin_upload where 姓名='张三'"), 1);
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(dialogs.shown().size(), 2u);
}

} // namespace
} // namespace transfer::testing
