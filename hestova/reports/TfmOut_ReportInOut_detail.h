#pragma once

#include "DryGrainReports.h"

namespace hestova::reports {

// "出库详细报表": the outbound vouchers of a period one by one; a voucher number also finds the
// return-to-stock vouchers that refer to it.
class TfmOut_ReportInOut_detail final : public DryGrainDetail {
    Q_OBJECT

public:
    explicit TfmOut_ReportInOut_detail(QWidget* owner);
    static const ReportSpec& Spec();

    void ValidateFilters() override;

    QLineEdit* edtPZH;

protected:
    void appendTextBoxes(SqlText& where) const override;
};

} // namespace hestova::reports
