/*
 * Totals weighed inbound vouchers per year, month or day, grouped as the filter boxes choose. It
 * shows them as a grid with a statement line and as a bar chart of net weight over time. The
 * constructor moves the base window's grid and memo onto a 数据 tab. It also builds a 分布图 tab with a
 * chart bound to the result's 时间 and 净重 columns and an export button that mirrors the actOutBmp
 * action. search builds both statements from the filters and the chosen period, then records the
 * grouping, period, settlement text and date column in last_. drillDown reads last_ and the
 * current row to open the detail report, preset to that row's days.
 */
#include "TfmReport_Dist.h"

#include "BarChart.h"
#include "DateBox.h"
#include "InboundReportSpecs.h"
#include "TfmMain.h"
#include "TfmReportInOut.h"
#include "TfmReportInOut_detail.h"
#include "forms/dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace hestova::reports {

const ReportSpec& TfmReport_Dist::Spec() {
    static const ReportSpec spec{
        "TfmReport_Dist",
        "入库粮食收购分布报表（含未结算）",
        "rk",
        "入库粮食收购分布报表",
        "粮食收购分布报表",
        "Report_Dist",
        true,
        [] {
            // After the branch box come the report type, the period unit that periodOf reads, and
            // a settlement list that also offers 所有分组. The quality boxes are appended after these.
            std::vector<FilterBoxSpec> boxes{
                inboundBranchBox(),
                {"edtBBLX", "报表类型", "", "报表类型", "所有", nullptr, "乡汇总|县汇总|总计"},
                {"dist_type", "分组类型", "", "分组类型", "月", nullptr, "年|月|日"},
                {"edtJSLX", "结算类型", "结算类型", "结算类型", "所有", nullptr,
                 "所有|所有分组|已结算|未结算|已开票|未开票"},
            };
            const std::vector<FilterBoxSpec> quality = inboundQualityBoxes();
            boxes.insert(boxes.end(), quality.begin(), quality.end());
            return boxes;
        }(),
        withMoneyColumns(
            {
                {"分厂", nullptr, nullptr},
                {"结算类型", nullptr, nullptr},
                {"时间", nullptr, nullptr},
                {"县", nullptr, nullptr},
                {"乡", nullptr, nullptr},
                {"原粮品名", "品名", nullptr},
                {"收购性质", "性质", nullptr},
                {"水分", nullptr, nullptr},
                {"容重", nullptr, nullptr},
                {"型态", nullptr, nullptr},
                {"等级", nullptr, nullptr},
                {"车数", nullptr, nullptr},
                {"平均水分", nullptr, nullptr},
                {"掺杂扣重", nullptr, "#,##0"},
                {"水扣量", nullptr, "#,##0"},
                {"净重", nullptr, "#,##0"},
                {"干粮净重", nullptr, "#,##0"},
            },
            {}),
    };
    return spec;
}

TfmReport_Dist::TfmReport_Dist(QWidget* owner) : ReportWindow(Spec(), owner) {
    // The grid and the statement move onto the tab "数据"; the chart and its export have the tab "分布图".
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // replaceWidget puts the tab widget where the grid sat in the base layout. The grid and memo
    // are then moved into the data page's layout, with the grid taking the stretch.
    layout()->replaceWidget(dbgrid1, PageControl1);
    layout()->removeWidget(Memo1);
    auto* dataPage = new QWidget(PageControl1);
    auto* dataLayout = new QVBoxLayout(dataPage);
    dataLayout->addWidget(dbgrid1, 1);
    dataLayout->addWidget(Memo1);
    PageControl1->addTab(dataPage, "数据");

    auto* chartPage = new QWidget(PageControl1);
    auto* chartLayout = new QVBoxLayout(chartPage);
    DBChart1 = new BarChart(chartPage);
    DBChart1->setObjectName("DBChart1");
    DBChart1->setTitle("粮食收购分布图（公斤/时间）");
    DBChart1->setSeriesTitle("收购分布");
    DBChart1->bind(result(), "时间", "净重");
    chartLayout->addWidget(DBChart1, 1);
    actOutBmp = new QAction("导出", this);
    actOutBmp->setObjectName("actOutBmp");
    // Export starts disabled and is first enabled by a successful search.
    actOutBmp->setEnabled(false);
    bbnBmp = new QPushButton(actOutBmp->text(), chartPage);
    bbnBmp->setObjectName("bbnBmp");
    bbnBmp->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbnBmp);
    chartLayout->addLayout(buttons);
    PageControl1->addTab(chartPage, "分布图");
    connect(bbnBmp, &QPushButton::clicked, actOutBmp, &QAction::trigger);
    // The button copies the action's enabled state on every change, so only actOutBmp ever needs
    // toggling.
    connect(actOutBmp, &QAction::changed, this, [this] { bbnBmp->setEnabled(actOutBmp->isEnabled()); });
    connect(actOutBmp, &QAction::triggered, this, &TfmReport_Dist::actOutBmpExecute);
}

// The report type is checked before the variety, so when both are empty only the report type is
// named.
void TfmReport_Dist::ValidateFilters() {
    requireBox("edtBBLX", "请选择报表类型！");
    requireBox("edtYLPM", "请选择原粮品名！");
}

void TfmReport_Dist::search() {
    // Box validation runs before the dry-grain check, so a missing box is reported first.
    ValidateFilters();
    const Period period = periodOf(boxText("dist_type"));
    if (!dryGrainParameterValid())
        return;
    const InboundFilters filters = inboundFilters(readFilters());
    const SummaryStatements statements = buildDistribution(filters, fmMain->PriceMode, period);
    if (statements.settlementReset)
        setBoxText("edtJSLX", kAll);
    // last_ is emptied before showResult and filled only after it returns. If showResult does not
    // return, last_ stays empty and never describes the previous search.
    last_ = {};
    showResult(statements.result, statements.totals);
    // The settlement text is read after a possible reset to kAll, so the drill-down sees what the
    // box now shows.
    last_ = {statements.grouping, period, boxText("edtJSLX"), statements.dateColumn};
    actOutBmp->setEnabled(true);
    SaveFilters();
}

QString TfmReport_Dist::statusLine(int rows, zv::data::Dataset& totals) const {
    return inboundStatusLine(rows, totals);
}

void TfmReport_Dist::drillDown() {
    // periodDays turns the row's 时间 text and the period unit into a first and last day. With no
    // range, nothing opens.
    const auto days = periodDays(last_.period, QString::fromStdString(currentValue("时间").toText()));
    if (!days)
        return;
    DrillDown drill = inboundDrillDown(
        last_.grouping, [this](const QString& column) { return currentValue(column); }, last_.settlement,
        startDate(), endDate());
    // On top of the group condition, the detail is limited to the row's own days on the same date
    // column the search used.
    drill.where.append(" and ").append(dateBetween(last_.dateColumn, days->first, days->second));
    // The detail's settlement box shows what this window's box shows, not the row's type.
    if (drill.boxes.contains("结算类型"))
        drill.boxes.insert("结算类型", boxText("edtJSLX"));
    // The detail window is a local object and is destroyed when drillDown returns.
    TfmReportInOut_detail detail(this);
    detail.runPreset(drill, days->first, days->second, this);
}

void TfmReport_Dist::actOutBmpExecute() {
    zv::forms::guard(this, [this] {
        const QString path =
            zv::forms::dialogs().saveFileName(this, "保存分布图", "", "BMP图片|*.bmp", "bmp");
        // An empty path means the dialog was cancelled, and nothing is written.
        if (path.isEmpty())
            return;
        // A failed save names the chosen path in a message box.
        if (!DBChart1->saveBitmap(path))
            zv::forms::showMessage(this, "分布图未能保存到“" + path + "”！");
    });
}

} // namespace hestova::reports
