#include "TfmDayReportCK.h"

#include "TextForms.h"

namespace hestova::reports {
namespace {

const DayReportSpec kOutboundSpec{"TfmDayReportCK", "出库日统计", "ck",
                                  "统计",           "出库统计",   SmsResultBoxes::FailuresThenSummary};

} // namespace

// The loaded truck is weighed last and leaves after it: the day of a shipment is that of 毛重时间,
// as in the outbound reports.
TfmDayReportCK::TfmDayReportCK(QWidget* owner)
    : TonnageDayReport(kOutboundSpec, "v_foodout_stat1", "毛重时间", "(出库统计)", owner) {}

void TfmDayReportCK::find() {
    openTotals("", "");
    if (qr.isEmpty() || qr.valueAt(0, *qr.fieldIndex("车数")).toText() == "0") {
        showNoData();
        return;
    }
    const QString piece = tonnagePiece(0, "");
    showLine(lineHead("出库统计 ") + piece + lastTruck(" 最后一出车时间： ") + " 结束。");
}

} // namespace hestova::reports
