/*
 * Lists the weighed inbound vouchers one by one from the view v_foodin_rkjs3. The condition comes
 * either from a drill-down or from the filter boxes. The spec fixes the boxes and the grid
 * columns, and withMoneyColumns appends the money columns. search builds one condition and shares
 * it between the row statement and the totals statement, then hands both to showResult. drillDown
 * passes the current row to openVoucherDetail with the form name TfmPZ2.
 */
#include "TfmReportInOut_detail.h"

#include "InboundReportConditions.h"
#include "InboundReportSpecs.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmReportInOut.h"
#include "TfmWait.h"

namespace hestova::reports {

const ReportSpec& TfmReportInOut_detail::Spec() {
    static const ReportSpec spec{
        "TfmReportInOut_detail",
        "入库收支详细报表",
        "rk",
        "入库收支详细报表",
        "收支详细报表",
        "ReportInOut_detail",
        false,
        inboundFilterBoxes(false, "所有|已结算|未结算|已开票|未开票"),
        withMoneyColumns(
            {
                {"分厂", nullptr, nullptr},    {"结算类型", nullptr, nullptr}, {"凭证号", nullptr, nullptr},
                {"姓名", nullptr, nullptr},    {"县", nullptr, nullptr},       {"乡", nullptr, nullptr},
                {"原粮品名", "品名", nullptr}, {"收购性质", "性质", nullptr},  {"水分", nullptr, nullptr},
                {"净重", nullptr, "#,##0"},    {"干粮净重", nullptr, "#,##0"}, {"容重", nullptr, nullptr},
                {"型态", nullptr, nullptr},    {"等级", nullptr, nullptr},     {"杂质", nullptr, nullptr},
                {"实际单价", "单价", nullptr}, {"毛重", nullptr, "#,##0"},     {"皮重", nullptr, "#,##0"},
                {"水扣量", nullptr, "#,##0"},  {"掺杂扣重", "掺杂", nullptr},
            },
            {
                {"身份证", nullptr, nullptr},
                {"皮重时间", nullptr, nullptr},
                {"毛重时间", nullptr, nullptr},
            }),
    };
    return spec;
}

TfmReportInOut_detail::TfmReportInOut_detail(QWidget* owner)
    : DetailReportWindow(Spec(), DM->qrS_SZ_detail, owner) {
    edtPZH = addVoucherNumberBox();
}

void TfmReportInOut_detail::search() {
    // A bad dry-grain parameter stops the search before any box is changed or any statement is
    // run.
    if (!dryGrainParameterValid())
        return;
    const QString priceMode = fmMain->PriceMode;
    SqlText condition;
    // A drill-down's condition replaces the boxes entirely, so the filters are neither read nor
    // saved and no id-card number is added.
    if (PresetWhere) {
        condition = *PresetWhere;
    } else {
        // An empty branch box is filled with kAll before the filters are read, so the condition
        // and the saved filters never see it empty.
        if (boxText("edtCorp").isEmpty())
            setBoxText("edtCorp", kAll);
        DetailCondition built = buildInboundDetailCondition(inboundFilters(readFilters()));
        // When the builder reports the settlement choice as reset, the box shows kAll so it
        // matches the condition that was built.
        if (built.settlementReset)
            setBoxText("edtJSLX", kAll);
        condition = built.where;
        // A non-empty id-card number narrows the rows to that holder and goes in as a bound value,
        // not as text.
        if (const QString id = fmWait->ReadIdCardNumber(); !id.isEmpty())
            condition.append(" and 身份证=?", {id.toStdString()});
        SaveFilters();
    }
    // Both statements take the same condition, so the totals line always covers exactly the listed
    // rows.
    const SqlText result =
        SqlText(" select " + inboundDetailColumns(priceMode) + " from v_foodin_rkjs3 ").append(condition);
    const SqlText totals =
        SqlText("select " + inboundDetailTotals(priceMode) + " from v_foodin_rkjs3 ").append(condition);
    // Clearing the preset makes it apply to one search only; the next search reads the boxes
    // again.
    PresetWhere.reset();
    showResult(result, totals);
}

QString TfmReportInOut_detail::statusLine(int rows, zv::data::Dataset& totals) const {
    return inboundStatusLine(rows, totals);
}

void TfmReportInOut_detail::drillDown() {
    openVoucherDetail("TfmPZ2", "入库凭证浏览");
}

} // namespace hestova::reports
