// The depot program's windows across a restart of the database server: nothing the user typed or was
// shown is lost, work goes on once the server answers, and an outage is told in Chinese: once for reads,
// at every save.
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "PriceEditors.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmReportInOut.h"
#include "TfmSYS_Terminal.h"
#include "TfmWait.h"
#include "forms/testing/scripted_dialogs.h"
#include "odbc/testing/private_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using zv::data::DatasetState;

class Reconnect : public ::testing::Test {
protected:
    // Before the environment: its database lives there.
    static void SetUpTestSuite() { server = new zv::odbc::testing::PrivateServer; }
    static void TearDownTestSuite() { delete server; }

    Reconnect() {
        env.addUser("admin", "管理员甲", "pw", {"101"});
        env.admin.exec(
            "insert into "
            "foodin(分厂,凭证号,原粮品名,收购性质,水分,毛重,皮重,实际单价,标准单价,标准水分,扣量标准,"
            "流程号,皮重时间,开票状态) values ('一分厂',1,'玉米','议价',14.0,30000,10000,2000,2100,14,1.2,3,"
            "'2024-05-10 09:00',0)");
        env.admin.exec("update sysvexo set content='14' where code=1020");
        EXPECT_TRUE(env.login("admin", "pw"));
        env.main->LoadPriceMode();
        report.show();
        report.edtStart->setDate(QDate(2024, 5, 10));
        report.edtEnd->setDate(QDate(2024, 5, 11));
        report.actFindExecute();
        terminals.FormShow();
        terminals.btnAdd->click();
        type("MAC", "00:11:22:33:44:55");
        type("描述", "秤房");
    }

    void type(const QString& field, const QString& text) {
        QTest::sendKeyEvent(QTest::Click, terminals.editor(field), Qt::Key_unknown, text, Qt::NoModifier);
    }
    void reconnectAdmin() { env.admin = env.database.connect(); }
    std::string value(const char* sql) { return env.admin.queryText(sql); }
    std::string typedMac() { return terminals.dataset().fieldByName("MAC").asText(); }

    static inline zv::odbc::testing::PrivateServer* server = nullptr;
    hestova::testing::HestovaEnvironment env;
    zv::forms::testing::ScriptedDialogs dialogs;
    hestova::reports::TfmReportInOut report{env.main.get()};
    TfmSYS_Terminal terminals;
};

TEST_F(Reconnect, AfterARestartEveryWindowGoesOnWithWhatItHeldAndNothingIsTold) {
    const QString status = report.lbl_stat->text();
    ASSERT_TRUE(status.startsWith(" 记录数：1")) << status.toStdString();
    // The windows' statements meet the drop themselves, as when the server is back within the
    // connection's idle-check pause.
    DM->ado.setIdleCheck(std::chrono::hours(24));
    server->restart();
    reconnectAdmin();

    terminals.btnSave->click();
    EXPECT_EQ(terminals.dataset().state(), DatasetState::Browse);
    EXPECT_EQ(value("select concat(MAC,'/',描述) from 终端表"), "00:11:22:33:44:55/秤房");
    fmWait->WriteLog("测试", "重新连接");
    EXPECT_EQ(value("select count(*) from syslog where 修改内容='重新连接'"), "1");
    report.actFindExecute();
    EXPECT_EQ(report.lbl_stat->text(), status);
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().text.toStdString();
}

TEST_F(Reconnect, ASaveCutByARestartIsRunAgainWholeByItsWindow) {
    int restarts = 0;
    auto hook = terminals.dataset().updateRecord.connect([&] {
        if (DM->ado.inTransaction() && restarts++ == 0)
            server->restart(); // between the transaction's start and its insert
    });
    terminals.btnSave->click();
    reconnectAdmin();
    EXPECT_EQ(restarts, 2); // the second attempt of the save
    EXPECT_EQ(terminals.dataset().state(), DatasetState::Browse);
    EXPECT_EQ(value("select count(*) from 终端表 where MAC='00:11:22:33:44:55'"), "1");
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().text.toStdString();
}

TEST_F(Reconnect, WhileTheServerIsDownReadsAreToldOnceAndEverySaveInChineseAndWhatWasTypedIsKept) {
    server->stop();
    dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
    report.actFindExecute();
    report.actFindExecute(); // the same outage: not told again
    EXPECT_EQ(dialogs.shown().size(), 1u);
    dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
    terminals.btnSave->click(); // a save always says it failed
    EXPECT_EQ(dialogs.shown().size(), 2u);
    EXPECT_TRUE(report.lbl_stat->text().startsWith(" 记录数：1"));
    EXPECT_EQ(DM->qrS_SZ.recordCount(), 1);
    EXPECT_EQ(terminals.dataset().state(), DatasetState::Insert);
    EXPECT_EQ(typedMac(), "00:11:22:33:44:55");

    server->start();
    reconnectAdmin();
    terminals.btnSave->click();
    EXPECT_EQ(value("select 描述 from 终端表 where MAC='00:11:22:33:44:55'"), "秤房");
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(dialogs.shown().size(), 2u);
}

// A write whose window reads its table again afterwards: the read fails too, and the write's failure
// is the one told.
TEST_F(Reconnect, APriceChangeInAnOutageIsToldAfterAReadWasTold) {
    TfmBase_SF_DJ prices;
    prices.FormShow();
    server->stop();
    dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
    report.actFindExecute();
    dialogs.expectMessage("与数据库的连接已中断，请检查网络和数据库服务器后重试。");
    prices.cxButton1->click();
    EXPECT_EQ(dialogs.shown().size(), 2u);
    server->start();
}

} // namespace
