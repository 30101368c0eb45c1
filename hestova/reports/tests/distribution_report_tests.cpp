/*
 * Exercises the distribution report window, which groups weighed inbound vouchers by year, month
 * or day. It shows the groups as result rows, a bar chart and a summary line. The fixture inserts
 * seven vouchers spread over 2023 and 2024, sets the parameter with code 1020 to 14 and logs in.
 * Each test goes through search(), which resets the company, report-type and settlement boxes,
 * applies its own boxes and runs the find action. The tests check the grouped rows against the
 * voucher data, drill-down into the detail dialog, bitmap export of the chart and refusal of
 * invalid filters.
 */
#include "BarChart.h"
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmReportInOut_detail.h"
#include "TfmReport_Dist.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace hestova::reports;
using zv::forms::testing::ScriptedDialogs;

std::string str(const QString& text) {
    return text.toStdString();
}

// Weighed inbound vouchers over 2023 and 2024; net weight = 毛重 - 皮重.
const char* const kVouchers =
    "insert into foodin(分厂,凭证号,原粮品名,收购性质,水分,容重,等级,型态,县,乡,毛重,皮重,实际单价,标准单价,"
    "标准水分,扣量标准,流程号,皮重时间,结算时间,开票状态) values "
    "('一分厂',1,'玉米','议价',14.0,700,'二等','干粮','东山县',null,20000,10000,2000,2000,14,1.2,3,"
    "'2024-01-15 09:00',null,0),"
    "('一分厂',2,'玉米','议价',14.0,700,'二等','干粮','东山县','',30000,10000,2000,2000,14,1.2,4,"
    "'2024-01-20 09:00','2024-02-03 10:00',1),"
    "('一分厂',3,'玉米','议价',14.0,700,'二等','干粮','西河县','城关镇',15000,10000,2000,2000,14,1.2,3,"
    "'2024-02-10 09:00',null,0),"
    "('一分厂',4,'小麦','议价',14.0,700,'二等','干粮','西河县','城关镇',25000,10000,2000,2000,14,1.2,4,"
    "'2024-02-29 08:00','2024-02-29 18:00',1),"
    "('一分厂',5,'玉米','议价',14.0,700,'二等','干粮','东山县',null,18000,10000,2000,2000,14,1.2,3,"
    "'2024-03-01 00:00',null,0),"
    "('一分厂',6,'玉米','议价',14.0,700,'二等','干粮','东山县',null,17000,10000,2000,2000,14,1.2,3,"
    "'2023-02-28 23:00',null,0),"
    "('一分厂',7,'玉米','议价',14.0,700,'二等','干粮','东山县',null,11000,10000,2000,2000,14,1.2,3,"
    "'2024-12-31 23:00',null,0)";

class DistributionReport : public ::testing::Test {
protected:
    // The voucher nets are 10000, 20000, 5000, 15000 (小麦), 8000, 7000 and 1000. Vouchers 2 and 4
    // are settled and carry a 结算时间. Voucher 6 is the only one in 2023, voucher 5 falls on the
    // first minute of March and voucher 7 on the last hour of 2024, so period boundaries are
    // exercised. The 乡 column is NULL, empty or 城关镇.
    DistributionReport() {
        env.addUser("boss", "经理", "pw", {"101"});
        env.admin.exec(kVouchers);
        env.admin.exec("update sysvexo set content='14' where code=1020");
        EXPECT_TRUE(env.login("boss", "pw"));
        env.main->PriceMode = "实际单价";
    }

    // The defaults 所有, 总计 and 所有 are set first, so values remembered by an earlier search don't
    // carry over. The caller's pairs then override them. Dates default to the whole of 2024.
    std::unique_ptr<TfmReport_Dist> search(std::initializer_list<std::pair<const char*, QString>> boxes,
                                           QDate start = QDate(2024, 1, 1), QDate end = QDate(2024, 12, 31)) {
        auto window = std::make_unique<TfmReport_Dist>(env.main.get());
        window->show();
        window->edtStart->setDate(start);
        window->edtEnd->setDate(end);
        for (const auto& [name, text] :
             {std::pair<const char*, QString>{"edtCorp", "所有"}, {"edtBBLX", "总计"}, {"edtJSLX", "所有"}})
            window->setBoxText(name, text);
        for (const auto& [name, text] : boxes)
            window->setBoxText(name, text);
        window->actFindExecute();
        return window;
    }

    // Joins one field over every result row in row order, giving strings such as "2024-01,2024-02"
    // to compare in one assertion.
    static std::string column(const TfmReport_Dist& window, const char* field) {
        std::string out;
        const zv::data::Dataset& rows = window.result();
        for (int row = 0; row < rows.recordCount(); ++row)
            out += (row ? "," : "") + rows.valueAt(row, *rows.fieldIndex(field)).toText();
        return out;
    }

    static std::string labels(const BarChart& chart) {
        std::string out;
        for (const BarChart::Bar& bar : chart.bars())
            out += (out.empty() ? "" : ",") + str(bar.label);
        return out;
    }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
};

TEST_F(DistributionReport, PeriodsRowsAndBars) {
    auto months = search({{"dist_type", "月"}});
    // The 2024 months with vouchers are: January 10000 + 20000 = 30000, February 5000 + 15000 =
    // 20000, March 8000 (voucher 5 at 00:00 on 1 March) and December 1000. The 2023 voucher lies
    // outside the dates.
    EXPECT_EQ(column(*months, "时间"), "2024-01,2024-02,2024-03,2024-12");
    EXPECT_EQ(column(*months, "净重"), "30000,20000,8000,1000");
    EXPECT_EQ(labels(*months->DBChart1), "2024-01,2024-02,2024-03,2024-12");
    EXPECT_EQ(months->DBChart1->bars()[1].value, 20000);
    // The totals are 59,000 kg and payable 118,000.00, with no unloading fee.
    EXPECT_EQ(str(months->lbl_stat->text()), " 记录数：4 总净重：59,000 公斤；总应付款：118,000.00 "
                                             "元；总卸车费：0.00 元；总实付款：118,000.00元。");

    // Settled vouchers by settlement day.
    auto days = search({{"dist_type", "日"}, {"edtJSLX", "已结算"}});
    // Voucher 2 was settled on 2024-02-03 and voucher 4 on 2024-02-29. These days differ from the
    // tare days, so rows follow the settlement time.
    EXPECT_EQ(column(*days, "时间"), "2024-02-03,2024-02-29");
    EXPECT_EQ(column(*days, "结算类型"), "已结算,已结算");

    // Both settlement types of a month: two bars under one label.
    auto both = search({{"dist_type", "月"}, {"edtJSLX", "所有分组"}}, QDate(2024, 1, 1), QDate(2024, 1, 31));
    // January holds unsettled voucher 1 and settled voucher 2, so grouping by settlement type
    // splits one month into two rows under the same label. Their order is not fixed, so either
    // order passes.
    EXPECT_EQ(labels(*both->DBChart1), "2024-01,2024-01");
    const std::string settlements = column(*both, "结算类型");
    EXPECT_TRUE(settlements == "已结算,未结算" || settlements == "未结算,已结算") << settlements;

    auto years = search({{"dist_type", "年"}}, QDate(2023, 1, 1));
    // From 2023 on there is one truck in 2023 (voucher 6) and six in 2024.
    EXPECT_EQ(column(*years, "时间") + " " + column(*years, "车数"), "2023,2024 1,6");

    // The chart follows every reopening of the result, also to no rows.
    years->setBoxText("edtYLPM", "大豆");
    // With no 大豆 vouchers the chart empties and the summary shows zero records. Excel export is
    // disabled while bitmap export stays enabled.
    years->actFindExecute();
    EXPECT_TRUE(years->DBChart1->bars().empty());
    EXPECT_EQ(str(years->lbl_stat->text()), " 记录数：0 。 ");
    EXPECT_FALSE(years->actOutExcel->isEnabled());
    EXPECT_TRUE(years->actOutBmp->isEnabled());
}

TEST_F(DistributionReport, DrillDownPresetsThePeriod) {
    struct Case {
        const char* period;
        QDate start;
        int row;
        QDate detailStart;
        QDate detailEnd;
    };
    // Each case double-clicks one row and expects the detail's dates to cover that row's period.
    // February 2024 ends on the 29th and February 2023 on the 28th. The third day row of 2024 is
    // 2024-02-10, and the second year row is 2024. The detail query must return as many vouchers
    // as the row's truck count.
    const Case cases[] = {
        {"月", {2024, 1, 1}, 1, {2024, 2, 1}, {2024, 2, 29}},
        {"月", {2023, 1, 1}, 0, {2023, 2, 1}, {2023, 2, 28}},
        {"日", {2024, 1, 1}, 2, {2024, 2, 10}, {2024, 2, 10}},
        {"年", {2023, 1, 1}, 1, {2024, 1, 1}, {2024, 12, 31}},
    };
    for (const Case& c : cases) {
        auto window = search({{"dist_type", c.period}}, c.start);
        window->result().moveTo(c.row);
        const std::string trucks =
            window->result().valueAt(c.row, *window->result().fieldIndex("车数")).toText();
        dialogs.expectModal("TfmReportInOut_detail", [&](QDialog& shown) {
            auto& detail = static_cast<TfmReportInOut_detail&>(shown);
            EXPECT_EQ(detail.edtStart->date(), c.detailStart) << c.period;
            EXPECT_EQ(detail.edtEnd->date(), c.detailEnd) << c.period;
            EXPECT_EQ(std::to_string(DM->qrS_SZ_detail.recordCount()), trucks)
                << str(detail.Memo1->toPlainText());
            return 0;
        });
        window->dbgrid1DblClick();
    }

    // Every row of a grouped search, empty and NULL townships among them, finds exactly its vouchers.
    for (const auto& boxes : {std::initializer_list<std::pair<const char*, QString>>{
                                  {"dist_type", "月"}, {"edtBBLX", "乡汇总"}, {"edtJSLX", "所有分组"}},
                              {{"dist_type", "日"}, {"edtJSLX", "已结算"}, {"edtYLPM", "所有分组"}}}) {
        // The township grouping meets NULL townships (vouchers 1, 5, 6, 7) and an empty one
        // (voucher 2), and the detail condition has to match each exactly. The second search
        // groups by settlement day and variety.
        auto window = search(boxes, QDate(2023, 1, 1));
        for (int row = 0; row < window->result().recordCount(); ++row) {
            window->result().moveTo(row);
            const std::string trucks =
                window->result().valueAt(row, *window->result().fieldIndex("车数")).toText();
            dialogs.expectModal("TfmReportInOut_detail", [&](QDialog& shown) {
                auto& detail = static_cast<TfmReportInOut_detail&>(shown);
                EXPECT_EQ(std::to_string(DM->qrS_SZ_detail.recordCount()), trucks)
                    << str(detail.Memo1->toPlainText());
                // The settlement box as this window's box, whichever type the row has.
                EXPECT_EQ(detail.boxText("edtJSLX"), window->boxText("edtJSLX"));
                return 0;
            });
            window->dbgrid1DblClick();
        }
    }
}

TEST_F(DistributionReport, ChartSavedAsBitmap) {
    QTemporaryDir folder;
    const QString path = folder.filePath("分布图.bmp");
    auto window = std::make_unique<TfmReport_Dist>(env.main.get());
    window->show();
    EXPECT_FALSE(window->actOutBmp->isEnabled());       // nothing to save before the first search
    EXPECT_EQ(str(window->boxText("dist_type")), "月"); // no remembered grouping yet

    window = search({{"dist_type", "月"}});
    window->PageControl1->setCurrentIndex(1);
    window->resize(900, 600);
    QApplication::processEvents();
    // An empty path answers the save dialog as cancelled, so no file may appear.
    dialogs.expectSaveFile("");
    window->actOutBmpExecute(); // cancelled
    EXPECT_FALSE(QFile::exists(path));
    dialogs.expectSaveFile(path);
    window->actOutBmpExecute();
    QImage saved(path, "BMP");
    ASSERT_FALSE(saved.isNull());
    // The bitmap has the chart widget's size, and its corner pixel is the white background.
    EXPECT_EQ(saved.size(), window->DBChart1->size());
    EXPECT_EQ(saved.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(dialogs.shown().back().text, "BMP图片|*.bmp");

    // Bars stand on one baseline, as high as their values.
    const QImage image = window->DBChart1->toImage();
    std::vector<std::pair<int, int>> bars; // bottom row, height of each bar's middle column
    // Scans columns left to right. At the first column holding bar-coloured pixels, the bar's
    // width is the run of that colour along its lowest pixel row. Its height is counted down the
    // middle column, and then the scan jumps past the bar.
    for (int x = 0; x < image.width();) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == BarChart::kBarColor) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        if (top < 0) {
            ++x;
            continue;
        }
        int end = x;
        while (end < image.width() && image.pixel(end, bottom) == BarChart::kBarColor)
            ++end;
        const int middle = (x + end) / 2;
        int height = 0;
        for (int y = 0; y < image.height(); ++y)
            height += image.pixel(middle, y) == BarChart::kBarColor;
        bars.emplace_back(bottom, height);
        x = end;
    }
    // Only shapes resting on the lowest bottom row count as bars, which leaves out bar-coloured
    // pixels elsewhere. Four months give four bars.
    int baseline = 0;
    for (const auto& bar : bars)
        baseline = std::max(baseline, bar.first);
    std::vector<int> heights;
    for (const auto& [bottom, height] : bars)
        if (bottom == baseline)
            heights.push_back(height);
    ASSERT_EQ(heights.size(), 4u);
    // Heights are scaled so the first bar stands for 30000 kg (January). Each other bar must match
    // its value within 1.5 pixels of that scale; February's 20000, for example, needs about two
    // thirds of January's height.
    for (std::size_t i = 0; i < heights.size(); ++i)
        EXPECT_NEAR(heights[i] * 30000.0 / heights[0], window->DBChart1->bars()[i].value,
                    30000.0 / heights[0] * 1.5)
            << i;

    // A search without rows leaves an empty chart that is still saved at the chart's size.
    window->setBoxText("edtYLPM", "大豆");
    window->actFindExecute();
    dialogs.expectSaveFile(path);
    window->actOutBmpExecute();
    EXPECT_EQ(QImage(path, "BMP").size(), window->DBChart1->size());
}

TEST_F(DistributionReport, GroupingTypeAndRequiredBoxes) {
    // The message is queued before search(), whose find action raises it for the grouping 季. The
    // result dataset then stays closed.
    dialogs.expectMessage("“分组类型”只能是“年”、“月”或“日”！");
    auto window = search({{"dist_type", "季"}});
    EXPECT_FALSE(window->result().active());
    window->setBoxText("dist_type", "月");
    window->setBoxText("edtBBLX", "");
    dialogs.expectMessage("请选择报表类型！");
    window->actFindExecute();
    window->setBoxText("edtBBLX", "总计");
    // A variety of a single space counts as not chosen.
    window->setBoxText("edtYLPM", " ");
    dialogs.expectMessage("请选择原粮品名！");
    window->actFindExecute();
    EXPECT_FALSE(window->result().active());

    window->setBoxText("edtYLPM", "所有");
    window->setBoxText("dist_type", "日");
    window->actFindExecute();
    // A successful search stores the grouping in this report's ini section. The SQL shown in Memo1
    // groups by the date part of 皮重时间.
    EXPECT_EQ(str(env.readIni("入库粮食收购分布报表", "分组类型")), "日");
    EXPECT_TRUE(window->Memo1->toPlainText().contains("group by date(皮重时间)"));
}

} // namespace
