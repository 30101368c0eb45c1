#pragma once

#include "InboundReportConditions.h"
#include "ReportWindow.h"

namespace hestova::reports {

// "入库收支统计报表": the weighed inbound vouchers of a period totalled by the chosen groups.
class TfmReportInOut final : public ReportWindow {
    Q_OBJECT

public:
    explicit TfmReportInOut(QWidget* owner);
    static const ReportSpec& Spec();

    // The first empty one of 汇总, 结算类型, 品名, 分厂 is named in a message; false then.
    bool ValidateFilters();
    // The groups of the last search.
    const Grouping& grouping() const { return grouping_; }

protected:
    void search() override;
    void drillDown() override;
    QString statusLine(int rows, zv::data::Dataset& totals) const override;

private:
    Grouping grouping_;
};

// The totals of a statement's first row as the inbound status line shows them.
QString inboundStatusLine(int rows, zv::data::Dataset& totals);

} // namespace hestova::reports
