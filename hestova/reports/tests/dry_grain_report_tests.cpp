/*
 * Exercises four grain reports: the outbound summary and detail, and the external-purchase summary
 * and detail. Each result carries a dry weight computed from the voucher's moisture against the
 * standard moisture S kept under code 1020. The tests check those figures, the filter boxes,
 * drill-down from summary rows to detail dialogs, opening a voucher from a detail row, required
 * boxes, remembered filters and export rights. The fixture adds a manager and a read-only clerk,
 * inserts the outbound and external vouchers and logs in as the manager. open() prepares a window,
 * and search() also runs its find action.
 */
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmOther_PZ2.h"
#include "TfmOther_Report.h"
#include "TfmOther_Report_detail.h"
#include "TfmOut_PZ2.h"
#include "TfmOut_ReportInOut.h"
#include "TfmOut_ReportInOut_detail.h"
#include "WindowOpener.h"
#include "forms/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace hestova::reports;
using zv::forms::testing::ScriptedDialogs;

std::string str(const QString& text) {
    return text.toStdString();
}

// Outbound vouchers loaded (gross weighed) on 2024-05-10 and 11; S = 14 unless a test changes it.
const char* const kOutbound =
    "insert into foodout(分厂,凭证号,原粮品名,收购性质,水分,目的地,司机姓名,毛重,皮重,流程号,毛重时间,f5) "
    "values "
    "('一分厂',1,'玉米','议价',16.0,'北京','张三',30000,20000,3,'2024-05-10 09:00',null)," // 10000 kg, dry
                                                                                           // 9760
    "('一分厂',2,'玉米','议价',13.0,null,'李四',25000,15000,3,'2024-05-10 10:00',null),"   // 10000 kg, dry
                                                                                           // 10000
    "('一分厂',3,'玉米','议价',14.0,'','张三丰',12000,7000,3,'2024-05-11 08:00',null),"    // 5000 kg
    "('二分厂',1,'小麦','议价',12.0,'北京','王五',20000,12000,3,'2024-05-11 09:00',null)," // 8000 kg
    "('一分厂',4,'玉米','议价',15.0,'北京','张三',20000,15000,3,'2024-05-11 10:00',2)," // return of 2: 5000
                                                                                        // kg, dry 4940
    "('一分厂',5,'玉米','议价',14.0,'北京','张三',20000,10000,3,'2024-05-12 10:00',null)," // after the range
    "('一分厂',6,'玉米','议价',14.0,'北京','张三',null,10000,2,null,null)";                // not loaded yet

// External purchases tare weighed on 2024-05-10 and 11.
const char* const kExternal =
    "insert into "
    "foodotherin(分厂,凭证号,原粮品名,原粮类型,来源地,车牌号,司机姓名,水分,毛重,皮重,流程号,皮重时间) "
    "values "
    "('一分厂',1,'玉米','外购','吉林','吉A123','赵六',16.0,30000,20000,3,'2024-05-10 09:00'),"
    "('一分厂',2,'玉米','外购',null,'吉B456','钱七',13.0,25000,15000,3,'2024-05-10 10:00'),"
    "('一分厂',3,'玉米','外购','吉林','吉A123','赵小六',14.0,12000,7000,3,'2024-05-11 08:00'),"
    "('一分厂',4,'玉米','外购','辽宁','辽C789','孙八',14.0,12000,7000,3,'2024-05-12 08:00')";

class DryGrainReports : public ::testing::Test {
protected:
    DryGrainReports() {
        env.addUser("boss", "经理", "pw", {"101"});
        env.addUser("clerk", "文员", "pw", {"402:查询"});
        // Role 402 gets the read right set to '1'. The last test logs in as this clerk and expects
        // the export buttons hidden.
        env.admin.exec("update 角色权限表 set 权限='1' where 角色名='402' and 控制编码='read'");
        env.admin.exec(kOutbound);
        env.admin.exec(kExternal);
        env.admin.exec("update sysvexo set content='14' where code=1020");
        EXPECT_TRUE(env.login("boss", "pw"));
    }

    template <typename Window>
    std::unique_ptr<Window> open(std::initializer_list<std::pair<const char*, QString>> boxes = {}) {
        auto window = std::make_unique<Window>(env.main.get());
        window->show();
        // Each window covers 2024-05-10 through 05-11. That range drops outbound voucher 5 (loaded
        // on the 12th), outbound voucher 6 (no gross time) and external voucher 4.
        window->edtStart->setDate(QDate(2024, 5, 10));
        window->edtEnd->setDate(QDate(2024, 5, 11));
        for (const FilterBoxSpec& box : Window::Spec().boxes) // whatever earlier searches remembered
            window->setBoxText(box.name, "所有");
        for (const auto& [name, text] : boxes)
            window->setBoxText(name, text);
        return window;
    }

    template <typename Window>
    std::unique_ptr<Window> search(std::initializer_list<std::pair<const char*, QString>> boxes = {}) {
        auto window = open<Window>(boxes);
        window->actFindExecute();
        return window;
    }

    // Reads one result field in the dataset's text form, so numbers compare as strings such as
    // "8000".
    static std::string cell(const ReportWindow& window, int row, const char* field) {
        const zv::data::Dataset& rows = window.result();
        return rows.valueAt(row, *rows.fieldIndex(field)).toText();
    }
    static int rows(const ReportWindow& window) { return window.result().recordCount(); }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
};

TEST_F(DryGrainReports, DryWeightAndAverageMoisture) {
    auto summary = search<TfmOut_ReportInOut>({{"edtYLPM", "所有分组"}});
    // Grouped by variety, 小麦 comes first, then 玉米 with its four in-range vouchers.
    ASSERT_EQ(rows(*summary), 2);
    EXPECT_EQ(cell(*summary, 0, "原粮品名"), "小麦"); // at or below S: the full weight, S as moisture
    EXPECT_EQ(cell(*summary, 0, "干粮净重"), "8000");
    // Average moisture is compared as a decimal, so trailing zeros in the text don't matter.
    EXPECT_EQ(*zv::Decimal::parse(cell(*summary, 0, "平均水分")), *zv::Decimal::parse("14"));
    EXPECT_EQ(cell(*summary, 1, "净重"), "30000");
    EXPECT_EQ(cell(*summary, 1, "干粮净重"), "29700"); // 9760 + 10000 + 5000 + 4940
    // The total is 38,000 = 8000 + 30000.
    EXPECT_EQ(str(summary->lbl_stat->text()), " 记录数：2 总净重：38,000 公斤。");

    // The in-range external purchases are vouchers 1-3, net 10000 + 10000 + 5000 = 25000. This
    // summary line carries no unit text.
    auto external = search<TfmOther_Report>();
    EXPECT_EQ(cell(*external, 0, "车数"), "3");
    EXPECT_EQ(cell(*external, 0, "干粮净重"), "24760"); // 9760 + 10000 (13 %) + 5000
    EXPECT_EQ(str(external->lbl_stat->text()), " 记录数：1 总净重：25,000");

    // Per voucher: 16 % counts 9760 kg, 13 % the whole 10000 kg; S stored with decimals keeps them.
    struct Case {
        const char* standard;
        const char* at16;
        const char* at15;
    };
    // The expected figures fit a deduction of 1.2 % of the weight per point above S. At S = 14, 16
    // % takes 2.4 % off 10000 to give 9760, and 15 % takes 1.2 % off 5000 to give 4940. At S =
    // 14.5 the excess points become 1.5 and 0.5, giving 9820 and 4970.
    for (const Case& c : {Case{"14", "9760", "4940"}, Case{"14.5", "9820", "4970"}}) {
        // S is passed as a bound parameter, and the following search must pick up the new value.
        env.admin.exec("update sysvexo set content=? where code=1020", {c.standard});
        auto detail = search<TfmOut_ReportInOut_detail>({{"edtYLPM", "玉米"}});
        ASSERT_EQ(rows(*detail), 4) << c.standard;
        // Finds a voucher's row by its number, so the test does not rely on the detail's row
        // order.
        const auto dry = [&](int voucher) {
            for (int row = 0; row < rows(*detail); ++row)
                if (cell(*detail, row, "凭证号") == std::to_string(voucher))
                    return cell(*detail, row, "干粮净重");
            return std::string("none");
        };
        EXPECT_EQ(dry(1), c.at16) << c.standard;
        EXPECT_EQ(dry(2), "10000") << c.standard;
        EXPECT_EQ(dry(4), c.at15) << c.standard;
        EXPECT_EQ(str(detail->lbl_stat->text()), " 记录数：4 总净重：30,000 公斤。");
    }
}

TEST_F(DryGrainReports, DriverVoucherAndPlateConditions) {
    // The summary's driver is exact, the detail's part of the name.
    auto summary = search<TfmOut_ReportInOut>({{"edtSJXM", "张三"}});
    EXPECT_EQ(cell(*summary, 0, "车数"), "2");
    auto detail = search<TfmOut_ReportInOut_detail>({{"edtSJXM", "张三"}});
    EXPECT_EQ(rows(*detail), 3);
    EXPECT_EQ(str(detail->lbl_stat->text()), " 记录数：3 总净重：20,000 公斤。");

    // An outbound voucher number also lists the return vouchers that refer to it.
    detail = open<TfmOut_ReportInOut_detail>();
    // Voucher 4 carries 2 in f5, so it is listed along with voucher 2.
    detail->edtPZH->setText("2");
    detail->actFindExecute();
    ASSERT_EQ(rows(*detail), 2);
    EXPECT_EQ(cell(*detail, 0, "凭证号") + "," + cell(*detail, 1, "凭证号"), "2,4");
    // Text that is not a whole number is refused with a message.
    detail->edtPZH->setText("2 or 1=1");
    dialogs.expectMessage("“凭证号”必须是整数！");
    detail->actFindExecute();

    // 吉A123 covers external vouchers 1 and 3, and 吉B456 covers voucher 2. 辽C789 from the 12th is
    // out of range.
    auto plates = search<TfmOther_Report>({{"edtCPH", "所有分组"}});
    ASSERT_EQ(rows(*plates), 2);
    EXPECT_EQ(cell(*plates, 0, "车牌号") + "," + cell(*plates, 0, "车数"), "吉A123,2");
    EXPECT_EQ(cell(*plates, 1, "车牌号") + "," + cell(*plates, 1, "车数"), "吉B456,1");
    EXPECT_EQ(str(plates->lbl_stat->text()), " 记录数：2 总净重：25,000");

    auto external = open<TfmOther_Report_detail>();
    // The name filter matches part of the name, so 赵 finds both 赵六 and 赵小六.
    external->edtXM->setText("赵");
    external->actFindExecute();
    EXPECT_EQ(rows(*external), 2);
    external->edtXM->setText("%");
    external->actFindExecute();
    EXPECT_EQ(rows(*external), 0); // a wildcard typed is taken literally
    external->edtXM->clear();
    // Voucher number 3 alone gives one row of 5000 kg.
    external->edtPZH->setText("3");
    external->actFindExecute();
    EXPECT_EQ(rows(*external), 1);
    EXPECT_EQ(str(external->lbl_stat->text()), " 记录数：1 总净重：5,000");
}

TEST_F(DryGrainReports, EveryRowDrillsDownToItsVouchers) {
    // For each summary row, the modal detail it opens must list exactly that row's truck count of
    // vouchers. Rows whose group value is NULL or empty are checked the same way.
    const auto check = [&](ReportWindow& window, const char* detailClass) {
        ASSERT_GT(rows(window), 0) << str(window.Memo1->toPlainText());
        for (int row = 0; row < rows(window); ++row) {
            window.result().moveTo(row);
            const std::string trucks = cell(window, row, "车数");
            dialogs.expectModal(detailClass, [&](QDialog& shown) {
                auto& detail = static_cast<ReportWindow&>(shown);
                EXPECT_EQ(std::to_string(rows(detail)), trucks) << str(detail.Memo1->toPlainText());
                return 0;
            });
            window.dbgrid1DblClick();
        }
    };
    const std::initializer_list<std::pair<const char*, QString>> outbound[] = {
        {{"edtMDD", "所有分组"}}, // NULL and empty destinations are groups of their own
        {{"edtSJXM", "所有分组"}, {"edtCorp", "所有分组"}},
        {{"edtYLPM", "所有分组"}, {"edtSF", "所有分组"}, {"edtMDD", "北京"}},
    };
    for (const auto& boxes : outbound)
        check(*search<TfmOut_ReportInOut>(boxes), "TfmOut_ReportInOut_detail");
    const std::initializer_list<std::pair<const char*, QString>> external[] = {
        {{"edtLYD", "所有分组"}},
        {{"edtCPH", "所有分组"}, {"edtYLLX", "所有分组"}},
    };
    for (const auto& boxes : external)
        check(*search<TfmOther_Report>(boxes), "TfmOther_Report_detail");

    // The drill-down presets the detail's boxes; its own searches then rebuild the condition.
    auto summary = search<TfmOther_Report>({{"edtCPH", "所有分组"}});
    // The first plate row is 吉A123. Inside the dialog, the preset plate and dates are checked
    // first. Then a new search for 吉B456 must find its single voucher.
    summary->result().first();
    dialogs.expectModal("TfmOther_Report_detail", [&](QDialog& shown) {
        auto& detail = static_cast<TfmOther_Report_detail&>(shown);
        EXPECT_EQ(str(detail.boxText("edtCPH")), "吉A123");
        EXPECT_EQ(detail.edtStart->date(), QDate(2024, 5, 10));
        EXPECT_EQ(str(env.readIni("外购收支详细报表", "来源地")), ""); // the preset search remembers nothing
        detail.setBoxText("edtCPH", "吉B456");
        detail.actFindExecute();
        EXPECT_EQ(rows(detail), 1);
        return 0;
    });
    summary->dbgrid1DblClick();
}

TEST_F(DryGrainReports, DetailsOpenTheVoucherDetail) {
    // The voucher windows are registered under the class names that the scripted modals below
    // expect.
    hestova::registerOwnedWindow<hestova::workflows::TfmOut_PZ2>("TfmOut_PZ2");
    hestova::registerOwnedWindow<hestova::workflows::TfmOther_PZ2>("TfmOther_PZ2");
    const auto opens = [&](ReportWindow& window, const char* detailClass, const char* voucher) {
        // The last row is the one opened, and the dialog must carry that row's voucher number and
        // branch as properties.
        window.result().last();
        dialogs.expectModal(detailClass, [&](QDialog& shown) {
            EXPECT_EQ(str(shown.property("VoucherNo").toString()), voucher);
            EXPECT_EQ(str(shown.property("Branch").toString()), "一分厂");
            return 0;
        });
        window.dbgrid1DblClick();
    };
    // For 一分厂 the last outbound row is the return voucher 4. The last external row is voucher 3.
    auto outbound = search<TfmOut_ReportInOut_detail>({{"edtCorp", "一分厂"}});
    opens(*outbound, "TfmOut_PZ2", "4");
    auto external = search<TfmOther_Report_detail>();
    opens(*external, "TfmOther_PZ2", "3");

    // No row, nothing opens.
    auto empty = search<TfmOther_Report_detail>({{"edtLYD", "四川"}});
    EXPECT_EQ(str(empty->lbl_stat->text()), " 记录数：0 。 ");
    EXPECT_FALSE(empty->actOutExcel->isEnabled());
    // With no rows the double-click must open nothing; no modal is scripted for it.
    empty->dbgrid1DblClick();
}

TEST_F(DryGrainReports, RequiredBoxesParameterAndRights) {
    struct Case {
        std::function<std::unique_ptr<ReportWindow>()> open;
        const char* box;
        const char* message;
    };
    const Case cases[] = {
        {[&] { return open<TfmOut_ReportInOut>(); }, "edtYLPM", "请选择原粮品名！"},
        {[&] { return open<TfmOut_ReportInOut_detail>(); }, "edtYLPM", "请选择原粮品名！"},
        {[&] { return open<TfmOther_Report>(); }, "edtYLLX", "请选择原粮类型！"},
    };
    for (const Case& c : cases) {
        // Setting a required box to a single space makes the find action refuse with that box's
        // message and leave the result closed.
        auto window = c.open();
        window->setBoxText(c.box, " ");
        dialogs.expectMessage(c.message);
        window->actFindExecute();
        EXPECT_FALSE(window->result().active()) << c.message;
    }
    // The external detail requires nothing; a low standard moisture stops every search.
    env.admin.exec("update sysvexo set content='9.5' where code=1020");
    auto detail = open<TfmOther_Report_detail>({{"edtYLPM", ""}});
    dialogs.expectMessage("干粮系数设置有问题，不能小于10！");
    detail->actFindExecute();
    env.admin.exec("update sysvexo set content='14' where code=1020");
    detail->actFindExecute();
    EXPECT_EQ(rows(*detail), 0); // an empty variety is a condition on the empty text

    // Remembered filters, the driver not among them.
    search<TfmOut_ReportInOut>({{"edtMDD", "北京"}, {"edtSJXM", "张三"}});
    EXPECT_EQ(str(env.readIni("出库统计报表", "目的地")), "北京");
    EXPECT_EQ(str(env.readIni("出库统计报表", "司机")), "");
    auto reopened = std::make_unique<TfmOut_ReportInOut>(env.main.get());
    reopened->show();
    EXPECT_EQ(str(reopened->boxText("edtMDD")), "北京");
    EXPECT_EQ(reopened->edtStart->date(), QDate::currentDate());

    // A user who may only read gets no export.
    ASSERT_TRUE(env.login("clerk", "pw"));
    EXPECT_TRUE(open<TfmOut_ReportInOut>()->bbnExcel->isHidden());
    EXPECT_TRUE(open<TfmOut_ReportInOut_detail>()->bbnExcel->isHidden());
    EXPECT_TRUE(open<TfmOther_Report>()->bbnExcel->isHidden());
    EXPECT_TRUE(open<TfmOther_Report_detail>()->bbnExcel->isHidden());
}

} // namespace
