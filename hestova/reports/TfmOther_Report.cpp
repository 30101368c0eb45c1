/*
 * Shows the external-purchase summary report. Spec gives its titles, the externalBoxes filters and
 * the grouped columns. DryGrainSummary, given externalKind, runs the search. ValidateFilters
 * requires a grain type. createDetail supplies the per-voucher window for drill-down.
 */
#include "TfmOther_Report.h"

#include "TfmOther_Report_detail.h"

namespace hestova::reports {

const ReportSpec& TfmOther_Report::Spec() {
    static const ReportSpec spec{
        "TfmOther_Report",
        "外购统计报表",
        "wg",
        "外购统计报表",
        "外购统计报表",
        "Other_Report",
        true,
        externalBoxes(),
        {
            {"分厂", nullptr, nullptr},
            {"车数", nullptr, nullptr},
            {"原粮品名", nullptr, nullptr},
            {"原粮类型", nullptr, nullptr},
            {"来源地", nullptr, nullptr},
            {"车牌号", nullptr, nullptr},
            {"净重", nullptr, "##,##0"},
            {"平均水分", nullptr, nullptr},
            {"干粮净重", nullptr, "##,##0"},
        },
    };
    return spec;
}

// Spec() is shared across windows, while externalKind selects the external-purchase data for the
// shared summary logic.
TfmOther_Report::TfmOther_Report(QWidget* owner) : DryGrainSummary(Spec(), externalKind(), owner) {}

void TfmOther_Report::ValidateFilters() {
    requireBox("edtYLLX", "请选择原粮类型！");
}

// The detail window is created with this summary as its owner.
std::unique_ptr<DetailReportWindow> TfmOther_Report::createDetail() {
    return std::make_unique<TfmOther_Report_detail>(this);
}

} // namespace hestova::reports
