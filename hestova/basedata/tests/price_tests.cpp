/*
 * Covers the moisture-price editors and their log windows on top of the base-data fixture: the
 * bulk recompute, rights, Excel backup and restore, change logging, a save that races another
 * terminal, and date-ranged log queries. PriceTest seeds two wetprice rows that most tests work
 * on: 7 is 玉米 at moisture 14 priced 2000, and 8 is 小麦 at 30 priced 1500. log() joins one
 * function's syslog texts in id order with '|', so a sequence of entries is checked as a single
 * string.
 */
#include "BaseDataFixture.h"
#include "PriceEditors.h"
#include "PriceLogWindow.h"
#include "TfmMain.h"
#include "excel/testing/crafted_zip.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

namespace {

using hestova::testing::editorStates;

using zv::forms::IDYES;

class PriceTest : public BaseDataTest {
protected:
    PriceTest() {
        env.admin.exec("insert into wetprice(编号,原粮品名,收购性质,水分,价格) values"
                       "(7,'玉米','议价',14,2000),(8,'小麦','保护价',30,1500)");
    }

    std::string log(const char* function) {
        return value("select group_concat(修改内容 order by 编号 separator '|') from syslog where 功能描述=?",
                     {function});
    }
};

TEST_F(PriceTest, BulkRecomputesEveryRowFromTheValidatedIntegers) {
    loginAtLevel(2);
    TfmBase_SF_DJ w;
    w.FormShow();
    // The defaults: a base of 1220 and a step of 24.
    EXPECT_EQ(w.edtBase->text(), "1220"); // the defaults
    EXPECT_EQ(w.edtAdd->text(), "24");

    // An empty step, a zero and a padded zero all get the same refusal.
    for (const char* step : {"", "0", " 0 "}) {
        w.edtAdd->setText(step);
        dialogs.expectMessage("基准价设置有错误！");
        w.cxButton1->click();
    }
    // A step that is not an integer is refused by name; neither refusal changed a price or wrote
    // to the log.
    w.edtAdd->setText("2'");
    dialogs.expectMessage("“每吨1水分增加”必须是整数！");
    w.cxButton1->click();
    EXPECT_EQ(value("select group_concat(cast(价格 as signed) order by 编号) from wetprice"), "2000,1500");
    EXPECT_EQ(log("水分单价"), "");

    w.edtAdd->setText("24");
    dialogs.expectMessage("更新成功！");
    w.cxButton1->click();
    // 玉米 at 14: 1220 + (50−14)·24 = 1220 + 864 = 2084. 小麦 at 30: 1220 + (50−30)·24 = 1700.
    EXPECT_EQ(value("select group_concat(cast(价格 as signed) order by 编号) from wetprice"), "2084,1700");
    // One log entry holds the base and the step, and the step is also stored in the ini under
    // [录入].
    EXPECT_EQ(log("水分单价"), "更新所有水分的单价。50水分基准单价：1220，每1水分增加24元");
    EXPECT_EQ(env.readIni("录入", "每1水分增加"), "24");
    EXPECT_EQ(editorStates(w), "1110010");
    EXPECT_EQ(w.dataset().recordCount(), 2);
    // The bulk button is disabled while a row is edited and comes back after 取消.
    w.btnUpdate->click();
    EXPECT_FALSE(w.cxButton1->isEnabled()); // not while a row is being edited
    w.btnCancel->click();
    EXPECT_TRUE(w.cxButton1->isEnabled());
}

TEST_F(PriceTest, ReaderCannotChangePricesInAnyState) {
    loginAtLevel(1);
    TfmBase_SF_DJ w;
    w.FormShow();
    EXPECT_EQ(editorStates(w), "0000010");
    EXPECT_FALSE(w.cxButton1->isEnabled());
    EXPECT_FALSE(w.btnImport->isEnabled());
    EXPECT_TRUE(w.btnExport->isEnabled());
    // Reopening the dataset keeps the reader's states and the disabled bulk button.
    w.dataset().close();
    w.dataset().open();
    EXPECT_EQ(editorStates(w), "0000010");
    EXPECT_FALSE(w.cxButton1->isEnabled());
    // Clicking the disabled button changes nothing; price 7 stays 2000.
    w.cxButton1->click();
    EXPECT_EQ(value("select cast(价格 as signed) from wetprice where 编号=7"), "2000");
    // A reader may still back the prices up.
    QTemporaryDir folder;
    dialogs.expectSaveFile(folder.filePath("prices.xlsx")).expectMessage("成功备份!");
    w.btnExport->click();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("prices.xlsx")));
}

// The single-table backup and restore: the editor's table comes back as it was saved.
TEST_F(PriceTest, ExportedPricesComeBackOnImport) {
    loginAtLevel(2);
    TfmBase_SFRZ_Danjia grades;
    grades.FormShow();
    QTemporaryDir folder;
    dialogs.expectSaveFile(folder.filePath("grades.xlsx")).expectMessage("成功备份!");
    grades.btnExport->click();
    // The grade table is empty, so the export reports 0 records in Memo1.
    EXPECT_EQ(grades.Memo1->toPlainText(), "水分等级单价共导出0条记录。");

    TfmBase_SF_DJ w;
    w.FormShow();
    const QString path = folder.filePath("prices.xlsx");
    dialogs.expectSaveFile(path).expectMessage("成功备份!");
    w.btnExport->click();
    EXPECT_EQ(w.Memo1->toPlainText(), "水分单价共导出2条记录。");

    // The table now has three rows with changed prices, while the sheet holds two.
    env.admin.exec("update wetprice set 价格=9999");
    env.admin.exec("insert into wetprice(原粮品名,收购性质,水分,价格) values('大豆','议价',13,3000)");
    // Asked first: the sheet holds fewer rows than the table. 否 leaves it as it is.
    const QString asked =
        "覆盖以下表之后，表中的记录将比现在少：\n水分单价：现有3条记录，Excel中只有2条。\n\n"
        "是：照样覆盖；否：水分单价保持不变。";
    const char* stored =
        "select group_concat(concat(原粮品名,cast(价格 as signed)) order by 原粮品名) from wetprice";
    // IDNO leaves all three rows and their changed prices as they are.
    dialogs.expectOpenFile(path).expectMessage(asked, zv::forms::IDNO);
    w.btnImport->click();
    // The low four bits of the flags hold the button set, Yes/No for a single table.
    EXPECT_EQ(dialogs.shown().back().flags & 0xF, unsigned(zv::forms::MB_YESNO)); // its one table
    EXPECT_EQ(value(stored), "大豆3000,小麦9999,玉米9999");
    EXPECT_EQ(w.Memo1->toPlainText(), "水分单价保持恢复前的数据。");
    dialogs.expectOpenFile(path)
        .expectMessage(asked, zv::forms::IDYES)
        .expectMessage("导入结束！\n水分单价恢复前有3条记录，恢复后只有2条。");
    // IDYES overwrites the table: the 大豆 row goes, and both saved prices return.
    w.btnImport->click();
    EXPECT_EQ(value(stored), "小麦1500,玉米2000");
    EXPECT_EQ(w.dataset().recordCount(), 2); // read again
    EXPECT_EQ(w.Memo1->toPlainText(),
              "水分单价读取到第4行。\n水分单价成功2条，失败0条。\n水分单价恢复前有3条记录，恢复后只有2条。");
    // The restore logs the table name and the file path.
    EXPECT_EQ(value("select 修改内容 from syslog where 功能描述='数据恢复'"),
              ("水分单价;" + path).toStdString());

    // A workbook whose sheet claims to unpack far past what it packs is refused naming it; the prices
    // stay.
    const QString crafted = folder.filePath("crafted.xlsx");
    // Copies the exported archive but states an unpacked size of 0xF0000000 for the sheet, so the
    // import is refused and no price changes.
    zv::excel::testing::writeZipStating(crafted, zv::excel::readZip(path), "xl/worksheets/sheet1.xml",
                                        0xF0000000u);
    env.admin.exec("update wetprice set 价格=9999");
    dialogs.expectOpenFile(crafted).expectMessage(
        "Excel文件“" + crafted + "”的压缩比例异常（超过200倍），不是正常的Excel工作簿，不能打开。");
    w.btnImport->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(value("select group_concat(cast(价格 as signed)) from wetprice"), "9999,9999");
}

TEST_F(PriceTest, AddEditAndDeleteAreLoggedWithTheirTexts) {
    loginAtLevel(2);
    TfmBase_SF_DJ w;
    w.FormShow();
    ASSERT_TRUE(w.dataset().locate("编号", zv::data::Value(7)));
    w.btnUpdate->click();
    auto* price = qobject_cast<QLineEdit*>(w.editor("价格"));
    // selectAll makes the typed text replace the old price.
    price->selectAll();
    typeText(price, "2084");
    dialogs.expectMessage("保存成功！");
    w.btnSave->click();
    // A price change logs the old price and the new one.
    EXPECT_EQ(log("水分单价"),
              "修改-> 编号：7, 品名：玉米, 性质：议价, 水分：14, 原价格：2000, 新价格：2084");

    // Changing name and moisture logs the old and new of each, with the price shown once.
    w.btnUpdate->click();
    w.dataset().fieldByName("原粮品名").setText("高粱");
    w.dataset().fieldByName("水分").setText("15");
    dialogs.expectMessage("保存成功！");
    w.btnSave->click();

    w.btnAdd->click();
    w.dataset().fieldByName("原粮品名").setText("玉米");
    w.dataset().fieldByName("收购性质").setText("议价");
    w.dataset().fieldByName("水分").setText("16");
    w.dataset().fieldByName("价格").setText("2036");
    dialogs.expectMessage("保存成功！");
    w.btnSave->click();
    // The new row's 编号 comes from the database; it is spliced into both expected entries.
    const std::string added = w.dataset().fieldByName("编号").asText();

    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    w.btnDel->click();
    EXPECT_EQ(value("select count(*) from wetprice where 编号=?", {added}), "0");
    EXPECT_EQ(log("水分单价"),
              "修改-> 编号：7, 品名：玉米, 性质：议价, 水分：14, 原价格：2000, 新价格：2084|"
              "修改-> 编号：7, 原品名：玉米, 新品名：高粱, 性质：议价, 原水分：14, 新水分：15, 价格：2084|"
              "增加-> 编号：" +
                  added +
                  ", 品名：玉米, 性质：议价, 水分：16, 单价：2036。|"
                  "删除-> 编号：" +
                  added + ", 品名：玉米, 性质：议价, 水分：16, 单价：2036。");
}

// As a user works: the focus in the price box when 保存 is clicked.
TEST_F(PriceTest, SavingFromTheKeyboardEndsTheEdit) {
    loginAtLevel(2);
    TfmBase_SF_DJ w;
    w.show();
    QApplication::setActiveWindow(&w);
    // The window must be active so that the clicks and the focus reach its widgets.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(w.dataset().locate("编号", zv::data::Value(7)));
    QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    auto* price = qobject_cast<QLineEdit*>(w.editor("价格"));
    price->setFocus();
    price->selectAll();
    QTest::keyClicks(price, "2100");
    dialogs.expectMessage("保存成功！");
    // The focus is still in the price box; the stored 2100 shows the typed text was committed
    // before the save.
    QTest::mouseClick(w.btnSave, Qt::LeftButton);
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Browse);
    EXPECT_EQ(editorStates(w), "1110010");
    EXPECT_EQ(value("select cast(价格 as signed) from wetprice where 编号=7"), "2100");
    w.btnExit->click();
}

TEST_F(PriceTest, RefusedSavesAndDeletesLogNothing) {
    loginAtLevel(2);
    TfmBase_SF_DJ w;
    w.FormShow();
    w.btnAdd->click();
    w.dataset().fieldByName("原粮品名").setText("玉米");
    w.dataset().fieldByName("收购性质").setText("议价");
    w.dataset().fieldByName("水分").setText("14");
    dialogs.expectMessage(QString());
    w.btnSave->click();
    // The refusal names the key as 品名-收购性质-水分.
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("已经有该水分价格，请检查！\n“玉米-议价-14"));
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    w.btnCancel->click();

    env.admin.exec("create trigger price_guard before delete on wetprice for each row "
                   "signal sqlstate '45000' set message_text='价格正在使用'");
    ASSERT_TRUE(w.dataset().locate("编号", zv::data::Value(7)));
    // The confirmation is answered IDYES, and then the trigger's message is shown.
    dialogs.expectMessage("确信要删除该条数据？", IDYES).expectMessage("价格正在使用");
    w.btnDel->click();
    // The row stays, 7 is still current, and neither refusal wrote to syslog.
    EXPECT_EQ(w.dataset().recordCount(), 2);
    EXPECT_EQ(w.dataset().fieldByName("编号").asText(), "7");
    EXPECT_EQ(value("select count(*) from syslog"), "0");
}

TEST_F(PriceTest, GradeEditorStartsNewRowsWithMaizeAndNegotiatedPrice) {
    loginAtLevel(2);
    TfmBase_SFRZ_Danjia w;
    w.FormShow();
    w.btnAdd->click();
    // A new row starts with 玉米 and 议价 in the two boxes.
    EXPECT_EQ(qobject_cast<QComboBox*>(w.editor("原粮品名"))->currentText(), "玉米");
    EXPECT_EQ(qobject_cast<QComboBox*>(w.editor("收购性质"))->currentText(), "议价");
    w.dataset().fieldByName("等级").setText("一等");
    w.dataset().fieldByName("水分").setText("14");
    w.dataset().fieldByName("价格").setText("2100");
    dialogs.expectMessage("保存成功！");
    w.btnSave->click();
    EXPECT_EQ(log("水分等级单价"), "增加-> 编号：" + w.dataset().fieldByName("编号").asText() +
                                       ", 品名：玉米, 性质：议价, 等级：一等, 水分：14, 单价：2100。");
}

// Another terminal holds the row while this one saves: the save waits for it and both changes stay.
TEST_F(PriceTest, SaveSurvivesAnotherTerminalSavingTheSameRow) {
    loginAtLevel(2);
    TfmBase_SF_DJ w;
    w.FormShow();
    ASSERT_TRUE(w.dataset().locate("编号", zv::data::Value(7)));
    w.btnUpdate->click();
    w.dataset().fieldByName("价格").setText("2100");

    // A second connection updates row 7 in an open transaction and commits 300 ms later from
    // another thread, so this save waits until then.
    zv::odbc::Connection other = env.database.connect();
    other.exec("start transaction");
    other.exec("update wetprice set 排序=5 where 编号=7");
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("commit");
    });
    dialogs.expectMessage("保存成功！");
    w.btnSave->click();
    commitLater.join();
    // Both this save's price and the other connection's 排序 stand, with one log entry.
    EXPECT_EQ(value("select concat(cast(价格 as signed),'/',排序) from wetprice where 编号=7"), "2100/5");
    EXPECT_EQ(value("select count(*) from syslog"), "1");
}

TEST_F(PriceTest, LogWindowsListTheirFunctionNewestFirstThroughTheWholeEndDay) {
    // The boundaries: 00:00:00 on the start day and 23:59:59 on the end day fall inside, 00:00:00
    // the day after falls outside, and other functions are excluded.
    env.admin.exec("insert into syslog(功能描述,修改人,修改时间,修改内容) values"
                   "('水分单价','admin','2024-03-01 00:00:00','first'),"
                   "('水分等级单价','admin','2024-03-02 10:00:00','grade'),"
                   "('系统设置','admin','2024-03-03 10:00:00','other'),"
                   "('水分单价','admin','2024-03-05 23:59:59','last'),"
                   "('水分单价','admin','2024-03-06 00:00:00','after')");
    loginAtLevel(2);
    TfmLog_SF_Danjia w;
    w.FormShow();
    // The window opens with today as the end date, and export stays disabled until a query finds
    // rows.
    EXPECT_EQ(w.edtEnd->date(), QDate::currentDate());
    EXPECT_FALSE(w.bbnOut->isEnabled());
    w.edtStart->setDate(QDate(2024, 3, 1));
    w.edtEnd->setDate(QDate(2024, 3, 5));
    w.cxButton1Click();
    ASSERT_EQ(w.qrLog().recordCount(), 2);
    // Newest first: last is the current row, and the memo shows it.
    EXPECT_EQ(w.qrLog().fieldByName("修改内容").asText(), "last");
    EXPECT_EQ(w.cxDBMemo1->toPlainText(), "last");
    // 姓名 is the display name of login admin.
    EXPECT_EQ(w.qrLog().fieldByName("姓名").asText(), "管理员甲");
    EXPECT_TRUE(w.bbnOut->isEnabled());

    QTemporaryDir folder;
    const QString path = folder.filePath("log.xlsx");
    dialogs.expectSaveFile(path).expectMessage("导出Excel成功!");
    w.bbnOutClick();
    EXPECT_TRUE(QFileInfo(path).size() > 0);

    // With the start after the end, no rows come back and export is disabled again.
    w.edtStart->setDate(QDate(2024, 3, 6));
    w.edtEnd->setDate(QDate(2024, 3, 5));
    w.cxButton1Click();
    EXPECT_EQ(w.qrLog().recordCount(), 0);
    EXPECT_FALSE(w.bbnOut->isEnabled());

    // The grade window is queried without FormShow and sees only its own function.
    TfmLog_SFRZ_Danjia grades;
    grades.edtStart->setDate(QDate(2024, 3, 1));
    grades.edtEnd->setDate(QDate(2024, 3, 5));
    grades.cxButton1Click();
    ASSERT_EQ(grades.qrLog().recordCount(), 1);
    EXPECT_EQ(grades.qrLog().fieldByName("修改内容").asText(), "grade");
}

} // namespace
