/*
 * Shows the outbound summary report. Spec gives its titles, the outboundBoxes(false) filters and
 * the grouped columns. DryGrainSummary, given outboundKind, runs the search. ValidateFilters
 * requires a variety. createDetail supplies the outbound detail window for drill-down.
 */
#include "TfmOut_ReportInOut.h"

#include "TfmOut_ReportInOut_detail.h"

namespace hestova::reports {

const ReportSpec& TfmOut_ReportInOut::Spec() {
    static const ReportSpec spec{
        "TfmOut_ReportInOut",
        "出库统计报表",
        "ck",
        "出库统计报表",
        "出库统计报表",
        "Out_ReportInOut",
        true,
        outboundBoxes(false),
        {
            {"分厂", nullptr, nullptr},
            {"目的地", nullptr, nullptr},
            {"司机姓名", "司机", nullptr},
            {"原粮品名", "品名", nullptr},
            {"收购性质", "性质", nullptr},
            {"水分", nullptr, "0.0"},
            {"容重", nullptr, nullptr},
            {"型态", nullptr, nullptr},
            {"等级", nullptr, nullptr},
            {"车数", nullptr, nullptr},
            {"平均水分", nullptr, "0.0"},
            {"净重", nullptr, "#,##0"},
            {"干粮净重", nullptr, "#,##0"},
        },
    };
    return spec;
}

// outboundKind selects the outbound data. The summary passes false to outboundBoxes, while the
// detail window passes true.
TfmOut_ReportInOut::TfmOut_ReportInOut(QWidget* owner) : DryGrainSummary(Spec(), outboundKind(), owner) {}

void TfmOut_ReportInOut::ValidateFilters() {
    requireBox("edtYLPM", "请选择原粮品名！");
}

// The detail window is created with this summary as its owner.
std::unique_ptr<DetailReportWindow> TfmOut_ReportInOut::createDetail() {
    return std::make_unique<TfmOut_ReportInOut_detail>(this);
}

} // namespace hestova::reports
