#pragma once

#include "DryGrainReports.h"

namespace hestova::reports {

// "出库统计报表": the outbound vouchers of a period totalled by the chosen groups.
class TfmOut_ReportInOut final : public DryGrainSummary {
    Q_OBJECT

public:
    explicit TfmOut_ReportInOut(QWidget* owner);
    static const ReportSpec& Spec();

    void ValidateFilters() override;

protected:
    std::unique_ptr<DetailReportWindow> createDetail() override;
};

} // namespace hestova::reports
