#pragma once

#include "DetailReportWindow.h"

class QLineEdit;

namespace hestova::reports {

// "入库收支详细报表": the weighed inbound vouchers of a period one by one. Opened from the ribbon, or
// preset by a drill-down that hands over its condition and box texts.
class TfmReportInOut_detail final : public DetailReportWindow {
    Q_OBJECT

public:
    explicit TfmReportInOut_detail(QWidget* owner);
    static const ReportSpec& Spec();

    QLineEdit* edtPZH;

protected:
    void search() override;
    void drillDown() override;
    QString statusLine(int rows, zv::data::Dataset& totals) const override;
};

} // namespace hestova::reports
