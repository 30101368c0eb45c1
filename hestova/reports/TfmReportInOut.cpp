/*
 * Shows the inbound income and expense summary, with results held in DM->qrS_SZ. search validates
 * the boxes, builds the result and totals statements for the current price mode, and shows them.
 * It remembers their grouping in grouping_ for drillDown, which turns the current row into a
 * DrillDown and runs TfmReportInOut_detail with it. inboundStatusLine formats the totals line used
 * by statusLine.
 */
#include "TfmReportInOut.h"

#include "DateBox.h"
#include "InboundReportSpecs.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmReportInOut_detail.h"
#include "forms/dialogs.h"

namespace hestova::reports {

const ReportSpec& TfmReportInOut::Spec() {
    static const ReportSpec spec{
        "TfmReportInOut",
        "入库收支统计报表",
        "rk",
        "入库收支统计报表",
        "收支统计报表",
        "ReportInOut",
        true,
        inboundFilterBoxes(true, "所有|所有分组|已结算|未结算|已开票|未开票"),
        withMoneyColumns(
            {
                {"分厂", nullptr, nullptr},
                {"结算类型", nullptr, nullptr},
                {"县", nullptr, nullptr},
                {"乡", nullptr, nullptr},
                {"原粮品名", nullptr, nullptr},
                {"收购性质", nullptr, nullptr},
                {"水分", nullptr, "0.0"},
                {"容重", nullptr, nullptr},
                {"型态", nullptr, nullptr},
                {"等级", nullptr, nullptr},
                {"车数", nullptr, nullptr},
                {"平均水分", nullptr, nullptr},
                {"净重", nullptr, "#,##0"},
                {"干粮净重", nullptr, "#,##0"},
            },
            {
                {"掺杂扣重", nullptr, "#,##0"},
                {"水扣量", nullptr, "#,##0"},
            }),
    };
    return spec;
}

TfmReportInOut::TfmReportInOut(QWidget* owner) : ReportWindow(Spec(), DM->qrS_SZ, owner) {}

// Each required box is trimmed and written back before it is tested. The first empty box, in the
// listed order, shows its message and stops the search.
bool TfmReportInOut::ValidateFilters() {
    const std::pair<const char*, const char*> required[] = {{"edtBBLX", "请选择报表类型！"},
                                                            {"edtJSLX", "请选择结算类型！"},
                                                            {"edtYLPM", "请选择原粮品名！"},
                                                            {"edtCorp", "请选择分厂！"}};
    for (const auto& [name, message] : required) {
        setBoxText(name, boxText(name).trimmed());
        if (boxText(name).isEmpty()) {
            zv::forms::showMessage(this, message);
            return false;
        }
    }
    return true;
}

void TfmReportInOut::search() {
    if (!ValidateFilters() || !dryGrainParameterValid())
        return;
    const SummaryStatements statements =
        buildInboundSummary(inboundFilters(readFilters()), fmMain->PriceMode);
    // When buildInboundSummary reports a settlement reset, the box is set to 所有 so that it matches
    // the query that actually ran.
    if (statements.settlementReset)
        setBoxText("edtJSLX", kAll);
    // grouping_ stays empty while showResult runs and is set only if showResult returns. A failed
    // search therefore leaves no grouping for drillDown.
    grouping_ = Grouping();
    showResult(statements.result, statements.totals);
    grouping_ = statements.grouping;
    // The filters are saved only after a search has shown its result.
    SaveFilters();
}

QString TfmReportInOut::statusLine(int rows, zv::data::Dataset& totals) const {
    return inboundStatusLine(rows, totals);
}

void TfmReportInOut::drillDown() {
    const DrillDown drill = inboundDrillDown(
        grouping_, [this](const QString& column) { return currentValue(column); }, boxText("edtJSLX"),
        startDate(), endDate());
    // The detail window is local to drillDown, so it is destroyed when drillDown returns.
    TfmReportInOut_detail detail(this);
    detail.runPreset(drill, edtStart->date(), edtEnd->date(), this);
}

// With empty totals every sum is a default Decimal, so the line still shows the record count.
QString inboundStatusLine(int rows, zv::data::Dataset& totals) {
    const auto sum = [&](const char* field) {
        return totals.isEmpty() ? zv::Decimal() : totals.fieldByName(field).asDecimal();
    };
    return inboundStatusLine(rows, sum("净重"), sum("应付款"), sum("卸车费"), sum("实付款"));
}

} // namespace hestova::reports
