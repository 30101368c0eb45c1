/*
 * Tests the inbound income-and-expense summary window and its voucher detail window against a
 * fixed set of vouchers. The fixture adds one user with read and Excel rights and one with read
 * only, loads six vouchers, and sets sysvexo code 1020 to 14. Each test logs in, which loads the
 * price mode, and opens windows on the range 2024-05-10 to 2024-05-11. Searches work by writing
 * box texts and calling actFindExecute. Results are read from DM->qrS_SZ for the summary and
 * DM->qrS_SZ_detail for the detail, and a double click opens the detail modally, where the
 * scripted dialogs inspect it.
 */
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmReportInOut.h"
#include "TfmReportInOut_detail.h"
#include "TfmWait.h"
#include "forms/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using hestova::reports::TfmReportInOut;
using hestova::reports::TfmReportInOut_detail;
using zv::forms::testing::ScriptedDialogs;

std::string str(const QString& text) {
    return text.toStdString();
}

// Weighed inbound vouchers around 2024-05-10; the amounts follow from the views.
const char* const kVouchers =
    "insert into "
    "foodin(分厂,凭证号,原粮品名,收购性质,水分,容重,等级,型态,县,乡,毛重,皮重,掺杂扣重,实际单价,标准单价,"
    "标准水分,扣量标准,卸车费标准,水分扣价,流程号,皮重时间,结算时间,开票状态,身份证) values "
    // net 20000, unloading 100, payable 40000 (standard 42000), paid 39900 (41900)
    "('一分厂',1,'玉米','议价',14.0,700,'二等','干粮','东山县','城关镇',30000,10000,0,2000,2100,14,1.2,5,0,3,"
    "'2024-05-10 09:00',null,0,'110101199001011234'),"
    // net 14900, water 358, unloading 74.50, payable 28310 (29084), drying 566.20 (581.68), paid 27669.30
    // (28427.82)
    "('一分厂',2,'玉米','议价',16.0,680,'三等','半干粮','东山县','',25000,10000,100,1900,2000,14,1.2,5,1,4,"
    "'2024-05-10 10:00','2024-05-11 08:00',2,'220101199202021111'),"
    // net 12000, payable 28800 (28656), paid 28800 (28656); settled on the 10th, weighed on the 9th
    "('二分厂',1,'小麦','国家临时存储',13.0,760,'一等','干粮','西河县',null,20000,8000,null,2400,2400,12.5,1,"
    "null,"
    "null,4,'2024-05-09 15:00','2024-05-10 16:00',1,null),"
    // after the range
    "('一分厂',3,'玉米','议价',14.0,700,'二等','干粮','东山县','城关镇',22000,10000,0,2000,2100,14,1.2,5,0,3,"
    "'2024-05-12 11:00',null,0,null),"
    // not tare-weighed yet
    "('一分厂',4,'玉米','议价',14.0,700,'二等','干粮','东山县',null,22000,null,0,2000,2100,14,1.2,5,0,2,"
    "null,null,0,null),"
    // the same county with empty and NULL townships
    "('一分厂',5,'玉米','议价',14.0,700,'二等','干粮','东山县',null,21000,10000,0,2000,2100,14,1.2,5,0,3,"
    "'2024-05-10 12:00',null,0,null)";

class InboundReports : public ::testing::Test {
protected:
    InboundReports() {
        env.addUser("boss", "经理", "pw", {"401:统计"});
        env.addUser("clerk", "文员", "pw", {"402:查询"});
        // Role 401 gets read and excel on both report modules, and role 402 gets read only; the
        // bbnExcel visibility checks depend on this.
        env.admin.exec(
            "update 角色权限表 set 权限='1' where 模块名 in ('ReportInOut','ReportInOut_detail') and "
            "((角色名='401' and 控制编码 in ('read','excel')) or (角色名='402' and 控制编码='read'))");
        env.admin.exec(kVouchers);
        // 14 is a value the search accepts; ParameterAndRequiredBoxes shows that 9.5 is refused.
        env.admin.exec("update sysvexo set content='14' where code=1020");
    }

    void login(const char* user = "boss") {
        ASSERT_TRUE(env.login(user, "pw"));
        // The price mode is loaded here, so a test that assigns env.main->PriceMode must do so
        // after login for its value to be used.
        env.main->LoadPriceMode();
    }

    template <typename Window>
    std::unique_ptr<Window> open() {
        auto window = std::make_unique<Window>(env.main.get());
        window->show();
        // In this range the weighed vouchers are 一分厂 1, 2 and 5. 二分厂 1 was weighed on the 9th, 一分厂
        // 3 on the 12th, and 一分厂 4 has no tare time.
        window->edtStart->setDate(QDate(2024, 5, 10));
        window->edtEnd->setDate(QDate(2024, 5, 11));
        return window;
    }

    // Boxes are set in the given order, so calling this twice lets a case's boxes override the
    // defaults set first.
    static void set(hestova::reports::ReportWindow& window,
                    std::initializer_list<std::pair<const char*, QString>> boxes) {
        for (const auto& [name, text] : boxes)
            window.setBoxText(name, text);
    }

    static std::string cell(const zv::data::Dataset& rows, int row, const char* field) {
        // The field must exist in the dataset, because the index returned by fieldIndex is
        // dereferenced.
        return rows.valueAt(row, *rows.fieldIndex(field)).toText();
    }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
};

TEST_F(InboundReports, StatusLinesAndPricingModes) {
    login();
    struct Case {
        const char* priceMode;
        std::initializer_list<std::pair<const char*, QString>> boxes;
        int rows;
        const char* status;
    };
    // The totals trace from the data. Net is 20000+14900+11000 = 45,900, unloading is 100+74.50+55
    // = 229.50, payable is 40000+28310+22000 = 90,310, and paid is 39900+27669.30+21945 =
    // 89,514.30. At standard prices, payable becomes 42000+29084+23100 = 94,184. Only voucher 2
    // matches 已开票. Grouping by settlement type splits the same three vouchers into two rows
    // without changing the totals.
    const Case cases[] = {
        {"实际单价",
         {},
         1,
         " 记录数：1 总净重：45,900 公斤；总应付款：90,310.00 元；总卸车费：229.50 "
         "元；总实付款：89,514.30元。"},
        {"标准单价",
         {},
         1,
         " 记录数：1 总净重：45,900 公斤；总应付款：94,184.00 元；总卸车费：229.50 "
         "元；总实付款：93,372.82元。"},
        {"实际单价",
         {{"edtJSLX", "已开票"}},
         1,
         " 记录数：1 总净重：14,900 公斤；总应付款：28,310.00 元；总卸车费：74.50 "
         "元；总实付款：27,669.30元。"},
        {"实际单价",
         {{"edtJSLX", "所有分组"}, {"edtYLPM", "所有分组"}},
         2,
         " 记录数：2 总净重：45,900 公斤；总应付款：90,310.00 元；总卸车费：229.50 "
         "元；总实付款：89,514.30元。"},
        {"实际单价", {{"edtYLPM", "大豆"}}, 0, " 记录数：0 。 "},
    };
    for (const Case& c : cases) {
        env.main->PriceMode = c.priceMode;
        auto window = open<TfmReportInOut>();
        set(*window, {{"edtCorp", "所有"}, {"edtBBLX", "总计"}, {"edtJSLX", "所有"}, {"edtYLPM", "所有"}});
        set(*window, c.boxes);
        window->actFindExecute();
        EXPECT_EQ(DM->qrS_SZ.recordCount(), c.rows) << c.status;
        EXPECT_EQ(str(window->lbl_stat->text()), c.status);
        // Export is enabled only when the search returned rows.
        EXPECT_EQ(window->actOutExcel->isEnabled(), c.rows > 0) << c.status;
    }
    // Without groups there is one row of totals, also when no voucher matches.
    auto empty = open<TfmReportInOut>();
    set(*empty, {{"edtCorp", "所有"}, {"edtBBLX", "总计"}, {"edtJSLX", "所有"}, {"edtYLPM", "所有"}});
    empty->edtStart->setDate(QDate(2023, 1, 1));
    empty->edtEnd->setDate(QDate(2023, 1, 2));
    empty->actFindExecute();
    EXPECT_EQ(str(empty->lbl_stat->text()),
              " 记录数：1 总净重：0 公斤；总应付款：0.00 元；总卸车费：0.00 元；总实付款：0.00元。");

    // The summary's columns show what the statement selected: group columns only when grouped.
    auto window = open<TfmReportInOut>();
    set(*window, {{"edtCorp", "所有分组"}, {"edtBBLX", "乡汇总"}, {"edtJSLX", "所有"}, {"edtYLPM", "所有"}});
    window->actFindExecute();
    auto* model = window->dbgrid1->model();
    QStringList shown;
    for (int column = 0; column < model->columnCount(); ++column)
        if (!window->dbgrid1->isColumnHidden(column))
            shown << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(
        str(shown.join(',')),
        "分厂,县,乡,车数,平均水分,净重,干粮净重,应付款,卸车费,运费补贴,扣整晒费,实付款,掺杂扣重,水扣量");
    // Column 12 counts hidden columns too. Row 0 holds 11,000, the net of voucher 5 alone, so its
    // NULL township is not merged with voucher 2's empty one.
    EXPECT_EQ(str(model->index(0, 12).data().toString()), "11,000"); // 净重 "#,##0"
    // The statement text is checked through Memo1 to confirm the grouping.
    EXPECT_TRUE(window->Memo1->toPlainText().contains("group by 分厂,县,乡"));
}

TEST_F(InboundReports, EveryRowDrillsDownToItsVouchers) {
    login();
    const std::initializer_list<std::pair<const char*, QString>> summaries[] = {
        {{"edtBBLX", "乡汇总"}, {"edtJSLX", "所有分组"}},
        {{"edtBBLX", "县汇总"}, {"edtCorp", "所有分组"}, {"edtSF", "所有分组"}, {"edtRZ", "所有分组"}},
        {{"edtBBLX", "总计"}, {"edtYLPM", "所有分组"}, {"edtJSLX", "已结算"}, {"edtDJ", "所有分组"}},
        {{"edtBBLX", "总计"}, {"edtSGXZ", "议价"}, {"edtXT", "所有分组"}},
    };
    for (const auto& boxes : summaries) {
        auto window = open<TfmReportInOut>();
        // Starting on the 9th brings 二分厂 1 into every summary.
        window->edtStart->setDate(QDate(2024, 5, 9));
        set(*window, {{"edtCorp", "所有"}, {"edtJSLX", "所有"}, {"edtYLPM", "所有"}});
        set(*window, boxes);
        window->actFindExecute();
        const int rows = DM->qrS_SZ.recordCount();
        ASSERT_GT(rows, 0) << str(window->Memo1->toPlainText());
        for (int row = 0; row < rows; ++row) {
            // This moves the dataset's current row to the row being drilled down.
            DM->qrS_SZ.moveTo(row);
            const std::string trucks = cell(DM->qrS_SZ, row, "车数");
            // The detail must list as many vouchers as the 车数 of the clicked summary row.
            dialogs.expectModal("TfmReportInOut_detail", [&](QDialog& shown) {
                auto& detail = static_cast<TfmReportInOut_detail&>(shown);
                EXPECT_EQ(std::to_string(DM->qrS_SZ_detail.recordCount()), trucks)
                    << str(detail.Memo1->toPlainText());
                return 0;
            });
            window->dbgrid1DblClick();
        }
    }
    // A settled row of "所有分组" finds the voucher weighed in the range, not the one settled in it.
    auto window = open<TfmReportInOut>();
    // With the range reduced to the 10th, 一分厂 2 was weighed in range but settled on the 11th,
    // while 二分厂 1 was settled on the 10th but weighed on the 9th.
    window->edtEnd->setDate(QDate(2024, 5, 10));
    set(*window, {{"edtCorp", "所有"}, {"edtBBLX", "总计"}, {"edtJSLX", "所有分组"}, {"edtYLPM", "所有"}});
    window->actFindExecute();
    ASSERT_EQ(cell(DM->qrS_SZ, 0, "结算类型"), "已结算");
    DM->qrS_SZ.first();
    dialogs.expectModal("TfmReportInOut_detail", [&](QDialog& shown) {
        auto& detail = static_cast<TfmReportInOut_detail&>(shown);
        EXPECT_EQ(DM->qrS_SZ_detail.recordCount(), 1);
        EXPECT_EQ(cell(DM->qrS_SZ_detail, 0, "凭证号"), "2");
        EXPECT_EQ(str(detail.boxText("edtJSLX")), "已结算");
        return 0;
    });
    window->dbgrid1DblClick();
}

TEST_F(InboundReports, OwnSearchesRememberFiltersPresetOnesDoNot) {
    login();
    {
        auto window = open<TfmReportInOut>();
        set(*window,
            {{"edtCorp", "所有分组"}, {"edtBBLX", "乡汇总"}, {"edtJSLX", "所有"}, {"edtYLPM", "玉米"}});
        // 十四 is not a numeral, so the search is refused and nothing is written to the ini.
        window->setBoxText("edtSF", "十四");
        dialogs.expectMessage("“水分”必须是数字！");
        window->actFindExecute();
        EXPECT_EQ(str(env.readIni("入库收支统计报表", "品名")), ""); // refused: nothing remembered
        window->setBoxText("edtSF", "所有");
        window->actFindExecute();
        EXPECT_EQ(str(env.readIni("入库收支统计报表", "品名")), "玉米");
        EXPECT_EQ(str(env.readIni("入库收支统计报表", "汇总")), "乡汇总");
        DM->qrS_SZ.first();
        // The drill-down opens the detail window with its filters already set.
        dialogs.expectModal("TfmReportInOut_detail", [](QDialog&) { return 0; });
        window->dbgrid1DblClick();
        EXPECT_EQ(str(env.readIni("入库收支详细报表", "品名")), ""); // the preset search remembers nothing
    }
    // A new window starts from what was remembered.
    auto window = open<TfmReportInOut>();
    EXPECT_EQ(str(window->boxText("edtYLPM")), "玉米");
    EXPECT_EQ(str(window->boxText("edtCorp")), "所有分组");
    // After the remembered search, 所有分组 is at index 1 of the product list.
    EXPECT_EQ(window->box("edtYLPM")->findText("所有分组"), 1);

    auto detail = open<TfmReportInOut_detail>();
    set(*detail, {{"edtCorp", "所有"}, {"edtSGXZ", "议价"}});
    // Within the range, only 一分厂 2 carries 凭证号 2.
    detail->edtPZH->setText("2");
    detail->actFindExecute();
    EXPECT_EQ(DM->qrS_SZ_detail.recordCount(), 1);
    EXPECT_EQ(str(env.readIni("入库收支详细报表", "性质")), "议价");
    detail->edtPZH->setText("2x");
    dialogs.expectMessage("“凭证号”必须是整数！");
    detail->actFindExecute();
}

TEST_F(InboundReports, DetailColumnsCardAndRights) {
    login("clerk");
    env.main->PriceMode = "标准单价";
    auto detail = open<TfmReportInOut_detail>();
    // The clerk has read but not excel.
    EXPECT_TRUE(detail->bbnExcel->isHidden()); // read right only
    set(*detail, {{"edtCorp", "所有"}});
    detail->actFindExecute();
    // The three vouchers are 一分厂 1, 2 and 5, all weighed in range.
    ASSERT_EQ(DM->qrS_SZ_detail.recordCount(), 3);
    ASSERT_TRUE(DM->qrS_SZ_detail.locate("凭证号", 2));
    const int row = DM->qrS_SZ_detail.recNo();
    EXPECT_EQ(cell(DM->qrS_SZ_detail, row, "应付款"), "29084.00");
    EXPECT_EQ(cell(DM->qrS_SZ_detail, row, "扣整晒费"), "581.68");
    EXPECT_EQ(cell(DM->qrS_SZ_detail, row, "实付款"), "28427.82");
    EXPECT_EQ(cell(DM->qrS_SZ_detail, row, "水扣量"), "358");

    // A card on the reader narrows a search of the user's own.
    env.putIdCard("姓名=张三\n公民身份号码=220101199202021111\n住址=东山县\n");
    detail->actFindExecute();
    EXPECT_EQ(DM->qrS_SZ_detail.recordCount(), 3); // reader switched off
    // Once code 1004 is set to 1, the card limits the search to the holder's vouchers.
    env.admin.exec("update sysvexo set content='1' where code=1004");
    detail->actFindExecute();
    EXPECT_EQ(DM->qrS_SZ_detail.recordCount(), 1);
    EXPECT_EQ(cell(DM->qrS_SZ_detail, 0, "凭证号"), "2");
    // The card is cleared so that later searches are not narrowed.
    env.putIdCard("");

    // No detail window is registered in this program: the opener says so plainly.
    dialogs.expectMessage("本程序中没有“入库凭证浏览”窗口。");
    detail->dbgrid1DblClick();

    auto summary = open<TfmReportInOut>();
    EXPECT_TRUE(summary->bbnExcel->isHidden());
    login("boss");
    // A window opened after logging back in as boss shows the Excel button.
    EXPECT_FALSE(open<TfmReportInOut>()->bbnExcel->isHidden());
}

TEST_F(InboundReports, ParameterAndRequiredBoxes) {
    login();
    auto window = open<TfmReportInOut>();
    // Text of only blanks counts as no product chosen.
    window->setBoxText("edtYLPM", "  ");
    dialogs.expectMessage("请选择原粮品名！");
    window->actFindExecute();
    window->setBoxText("edtYLPM", "所有");
    env.admin.exec("update sysvexo set content='9.5' where code=1020");
    dialogs.expectMessage("干粮系数设置有问题，不能小于10！");
    window->actFindExecute();
    // The refused search leaves the summary dataset closed.
    EXPECT_FALSE(DM->qrS_SZ.active());
    // Empty dates read as 2012-01-01 and today.
    env.admin.exec("update sysvexo set content='14' where code=1020");
    window->edtStart->clearDate();
    window->edtEnd->clearDate();
    window->actFindExecute();
    EXPECT_EQ(window->edtStart->date(), QDate(2012, 1, 1));
    EXPECT_EQ(window->edtEnd->date(), QDate::currentDate());
    // Five vouchers have a tare time; 一分厂 4 is the only one without one.
    EXPECT_EQ(cell(DM->qrS_SZ, 0, "车数"), "5");
}

} // namespace
