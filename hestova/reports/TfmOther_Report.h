#pragma once

#include "DryGrainReports.h"

namespace hestova::reports {

// "外购统计报表": the external purchases of a period totalled by branch, variety, grain type, place
// of origin and plate number.
class TfmOther_Report final : public DryGrainSummary {
    Q_OBJECT

public:
    explicit TfmOther_Report(QWidget* owner);
    static const ReportSpec& Spec();

    void ValidateFilters() override;

protected:
    std::unique_ptr<DetailReportWindow> createDetail() override;
};

} // namespace hestova::reports
