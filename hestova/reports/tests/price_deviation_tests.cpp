/*
 * Tests the price-deviation window, which lists weighed vouchers whose 实际单价 differs from 取值单价 and
 * totals the overpayment. The fixture loads four vouchers, logs in as a read-only clerk, and opens
 * the window with all 分厂. Each test sets boxes and calls actFindExecute, then reads the rows from
 * window->result() and the overpaid total from the 多付款 field of DM->qr.
 */
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmLog_PZ_Danjia.h"
#include "TfmMain.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using hestova::reports::TfmLog_PZ_Danjia;
using zv::forms::testing::ScriptedDialogs;

std::string str(const QString& text) {
    return text.toStdString();
}

// Weighed inbound vouchers whose applied price (实际单价) lies above, below or at the looked-up one.
const char* const kVouchers =
    "insert into "
    "foodin(分厂,凭证号,原粮品名,收购性质,水分,毛重,皮重,取值单价,实际单价,标准单价,标准水分,扣量标准,"
    "流程号,皮重时间,结算时间) values "
    "('一分厂',1,'玉米','议价',14.0,30000,10000,2000,2020,2000,14,1.2,3,'2024-05-10 09:00',null),"
    "('一分厂',2,'玉米','议价',14.0,20000,10000,2000,2020,2000,14,1.2,4,'2024-05-10 10:00','2024-05-11 "
    "09:00'),"
    "('一分厂',3,'玉米','议价',14.0,25000,10000,2100,2050,2100,14,1.2,3,'2024-05-10 11:00',null),"
    "('一分厂',4,'玉米','议价',14.0,25000,10000,2000,2000,2000,14,1.2,3,'2024-05-10 12:00',null)";

class PriceDeviation : public ::testing::Test {
protected:
    PriceDeviation() {
        env.addUser("clerk", "文员", "pw", {"402:查询"});
        env.admin.exec(kVouchers);
        EXPECT_TRUE(env.login("clerk", "pw"));
        window = std::make_unique<TfmLog_PZ_Danjia>(env.main.get());
        window->show();
        window->setBoxText("edtCorp", "所有");
    }

    std::string vouchers() const {
        std::string out;
        const zv::data::Dataset& rows = window->result();
        for (int row = 0; row < rows.recordCount(); ++row)
            out += (row ? "," : "") + rows.valueAt(row, *rows.fieldIndex("凭证号")).toText();
        return out;
    }

    zv::Decimal overpaid() const { return DM->qr.fieldByName("多付款").asDecimal(); }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfmLog_PZ_Danjia> window;
};

TEST_F(PriceDeviation, ComparisonsAndOverpaidTotal) {
    // The window opens with a start of 2011-01-01, whereas an emptied start reads as 2012-01-01.
    EXPECT_EQ(window->edtStart->date(), QDate(2011, 1, 1));
    EXPECT_EQ(window->edtEnd->date(), QDate::currentDate());
    EXPECT_FALSE(window->bbnExcel->isHidden()); // offered to everybody who opens the window

    struct Case {
        const char* comparison;
        const char* settlement;
        const char* vouchers;
        const char* overpaid;
    };
    // Each voucher adds its price difference times its net tonnes: voucher 1 is +20 on 20 t = 400,
    // voucher 2 is +20 on 10 t = 200, and voucher 3 is -50 on 15 t = -750. Voucher 4 has equal
    // prices and appears in no case. 所有 totals -150, and only voucher 2 has a settlement time, so
    // 已结算 gives 200 and 未结算 gives 400.
    const Case cases[] = {
        {"高估", "所有", "1,2", "600"}, // 20000 kg and 10000 kg at 20 元/t above
        {"低估", "所有", "3", "-750"},  {"所有", "所有", "1,2,3", "-150"},
        {"高估", "已结算", "2", "200"}, {"高估", "未结算", "1", "400"},
    };
    for (const Case& c : cases) {
        window->setBoxText("edtDanjia_Type", c.comparison);
        window->setBoxText("edtJSLX", c.settlement);
        window->actFindExecute();
        EXPECT_EQ(vouchers(), c.vouchers) << c.comparison << c.settlement;
        EXPECT_EQ(overpaid(), *zv::Decimal::parse(c.overpaid)) << c.comparison << c.settlement;
        EXPECT_TRUE(window->actOutExcel->isEnabled());
    }
    window->setBoxText("edtDanjia_Type", "高估");
    window->setBoxText("edtJSLX", "所有");
    window->actFindExecute();
    // The 30000 kg is vouchers 1 and 2, and 20000·2.02 + 10000·2.02 = 60600.
    EXPECT_EQ(str(window->lbl_stat->text()),
              " 记录数：2 总净重：30000公斤；总应付：60600.00元；总卸车费：元；总实付：60600.00元；多付：" +
                  DM->qr.fieldByName("多付款").asText() + "元。");

    // No match: the count, empty totals and no export.
    window->setBoxText("edtYLPM", "大豆");
    window->actFindExecute();
    EXPECT_EQ(str(window->lbl_stat->text()),
              " 记录数：0 总净重：公斤；总应付：元；总卸车费：元；总实付：元；多付：元。");
    EXPECT_FALSE(window->actOutExcel->isEnabled());
}

TEST_F(PriceDeviation, RefusedBoxes) {
    struct Case {
        const char* box;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"edtJSLX", "", "请选择结算类型！"},
        {"edtYLPM", " ", "请选择原粮品名！"},
        {"edtJSLX", "已开票", "“结算类型”只能是“所有”、“已结算”或“未结算”！"},
        {"edtSF", "abc", "“水分”必须是数字！"},
    };
    for (const Case& c : cases) {
        window->setBoxText("edtJSLX", "所有");
        window->setBoxText("edtYLPM", "所有");
        window->setBoxText("edtSF", "所有");
        window->setBoxText(c.box, c.text);
        dialogs.expectMessage(c.message);
        window->actFindExecute();
        // A refused search leaves the result dataset closed.
        EXPECT_FALSE(window->result().active()) << c.message;
    }
    // An emptied start date reads as 2012-01-01.
    window->setBoxText("edtSF", "所有");
    window->edtStart->clearDate();
    window->actFindExecute();
    EXPECT_EQ(window->edtStart->date(), QDate(2012, 1, 1));
    // The emptied start still covers 2024, so vouchers 1, 2 and 3 are listed again.
    EXPECT_EQ(vouchers(), "1,2,3");
}

} // namespace
