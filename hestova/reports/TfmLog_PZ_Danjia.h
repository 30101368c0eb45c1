#pragma once

#include "ReportWindow.h"

namespace hestova::reports {

// "日志 - 凭证单价修改": the weighed inbound vouchers whose applied unit price differs from the one the
// price tables gave, with what the depot paid more (or less) because of it.
class TfmLog_PZ_Danjia final : public ReportWindow {
    Q_OBJECT

public:
    explicit TfmLog_PZ_Danjia(QWidget* owner);
    static const ReportSpec& Spec();

    // FilterError naming the first required box that is empty, or a settlement type it does not know.
    void ValidateFilters();

protected:
    void search() override;
    void drillDown() override {}
    QString statusLine(int rows, zv::data::Dataset& totals) const override;
    // From the first day the depot kept looked-up prices to today.
    void presetDates() override;
};

} // namespace hestova::reports
