/*
 * Exercises the upload window against the fixture's database: a search by record kind fills a grid
 * and a status label, and an upload shows each row's existence check and insert statement as
 * message boxes instead of running them. The fixture seeds outbound vouchers and the server
 * address. writes() reads the session's data-changing statement counters, so a test can compare
 * them before and after an upload to show nothing ran on the local connection. Dialog expectations
 * are queued before each trigger and consumed in order.
 */
#include "ExchangeFixture.h"
#include "TDM.h"
#include "TfmUpload.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace {

class UploadTest : public ExchangeTest {
protected:
    UploadTest() {
        // Two outbound vouchers waiting for nothing more (one uploaded), one still at its entry.
        env.admin.exec(
            "insert into foodout(分厂,凭证号,原粮品名,流程号,f1,毛重,皮重,司机姓名) values"
            "('A',12,'玉米',3,null,30000,10000,'王五'),('A',13,'小麦',3,'已上传',20000,9000,'赵六'),"
            "('B',1,'玉米',1,'x',null,8000,null)");
        // The address the window shows in edtServer once actFormShowExecute has run.
        env.admin.exec("update sysvexo set content='10.1.1.9' where code=1103");
    }

    // The statements the depot's connection has changed rows with so far.
    std::string writes() {
        // Sums the server's per-session counters for inserts, updates, deletes, replaces and loads
        // on DM->ado, returned as text.
        return DM->ado.queryText("select sum(variable_value) from information_schema.session_status where "
                                 "variable_name in ('COM_INSERT','COM_UPDATE','COM_DELETE','COM_REPLACE',"
                                 "'COM_INSERT_SELECT','COM_UPDATE_MULTI','COM_DELETE_MULTI','COM_LOAD')");
    }

    void search(TfmUpload& w, const QString& kind) {
        w.edtTbl->setCurrentText(kind);
        w.actFind->trigger();
    }
};

TEST_F(UploadTest, SearchShowsTheKindsRowsAndCountsOfAllBranches) {
    TfmUpload w;
    w.actFormShowExecute();
    EXPECT_EQ(w.edtServer->text(), "10.1.1.9");
    search(w, "出库记录");
    // All three seeded rows have a 皮重 and count toward 完成皮重; the grid below shows two of them.
    EXPECT_EQ(w.lbl_stat->text(), "查询结果：入库共有 2 条，完成皮重 3 条，其中 1 条已经上传，2 条尚未上传.");
    EXPECT_TRUE(w.gridRK->isHidden());
    EXPECT_FALSE(w.gridCK->isHidden());
    ASSERT_EQ(w.gridCK->model()->rowCount(), 2);
    const auto* model = w.gridCK->model();
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "品名");
    // 30000 is shown grouped by thousands.
    EXPECT_EQ(model->index(0, 9).data().toString(), "30,000"); // 毛重

    // A kind that is none of the three changes nothing.
    search(w, "其他记录");
    EXPECT_FALSE(w.gridCK->isHidden());
    EXPECT_EQ(w.qrLocal().recordCount(), 2);
    EXPECT_TRUE(w.lbl_stat->text().startsWith("查询结果：入库共有 2 条"));
}

TEST_F(UploadTest, UploadShowsBothStatementsPerRowAndRunsNothing) {
    TfmUpload w;
    dialogs.expectMessage("本地表未打开！");
    w.actUpload->trigger();

    search(w, "出库记录");
    const std::string before = writes();
    const std::string condition = " select count(*) as aa from v_foodin_add where 分厂='A' and 凭证号=12 ";
    // Answers for row 12's check and insert, then row 13's check and insert; with the earlier
    // refusal at index 0, index 2 is the first insert and index 4 the last.
    dialogs.expectMessage(QString::fromStdString(condition)).expectMessage("");
    dialogs.expectMessage("").expectMessage("");
    w.actUpload->trigger();
    ASSERT_EQ(dialogs.pending(), 0u);
    const QString insert = dialogs.shown()[2].text;
    EXPECT_TRUE(insert.startsWith("insert into v_foodin_add ( 分厂,凭证号,原粮品名,收购性质,"))
        << insert.toStdString();
    EXPECT_TRUE(insert.contains(" ) values ( 'A',12,'玉米',null,")) << insert.toStdString();
    EXPECT_FALSE(insert.contains("流水号"));
    EXPECT_EQ(w.qrRemote().sql(), dialogs.shown()[4].text.toStdString()); // the last row's insert
    // The statement is left in qrRemote but never opened, the remote connection stays closed, and
    // the local counters are unchanged.
    EXPECT_FALSE(w.qrRemote().active());
    EXPECT_FALSE(DM->adoRemoteServer.isOpen());
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(w.Memo1->toPlainText(), "入库上传上传成功2条，上传失败0条。");
}

TEST_F(UploadTest, InboundInsertLeavesOutTheTimestampAndQuotesStayOneLiteral) {
    // The doubled quote stores O'Neil; the shown insert must carry it back as one literal with the
    // quote doubled.
    env.admin.exec(
        "insert into foodin(分厂,凭证号,姓名,流程号,毛重,皮重) values('A',7,'O''Neil',3,20000,8000)");
    TfmUpload w;
    search(w, "入库记录");
    dialogs.expectMessage(" select count(*) as aa from v_foodin_add where 分厂='A' and 凭证号=7 ")
        .expectMessage("");
    w.actUpload->trigger();
    const QString insert = dialogs.shown().back().text;
    EXPECT_FALSE(insert.contains("时间戳"));
    EXPECT_TRUE(insert.contains("'O''Neil'")) << insert.toStdString();
}

TEST_F(UploadTest, EmptyViewAndRefusedDictionaryRows) {
    TfmUpload w;
    search(w, "外购记录");
    // The 外购记录 view has no rows, so no message box is queued and the memo reports zero for both
    // counts.
    w.actUpload->trigger(); // no box at all
    EXPECT_EQ(w.Memo1->toPlainText(), "入库上传上传成功0条，上传失败0条。");

    struct Case {
        const char* keys;
        const char* message;
    } cases[] = {
        {"分厂;车号", "Error2: Excel中没有找到key字段：车号"},
        {"a;b;c;d;e;f;g;h;i;j;k;l", "入库上传的关键字段或自生成字段超过11个，不能上传。"},
        {"", "入库上传没有发现关键字段。"},
    };
    // Each 关键字段 value in turn: a key missing from the record, twelve keys against a limit of 11,
    // and none at all.
    for (const Case& c : cases) {
        env.admin.exec("update systbl set 关键字段=? where 表英文名='v_foodin_add'", {c.keys});
        dialogs.expectMessage(c.message);
        w.actUpload->trigger();
    }
    // Without the dictionary row the message loses its 入库上传 prefix, and the memo still shows the
    // empty upload's counts.
    env.admin.exec("delete from systbl where 表英文名='v_foodin_add'");
    dialogs.expectMessage("没有发现关键字段。");
    w.actUpload->trigger();
    EXPECT_EQ(w.Memo1->toPlainText(), "入库上传上传成功0条，上传失败0条。");
}

} // namespace
