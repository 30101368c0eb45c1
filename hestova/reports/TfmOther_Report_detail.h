#pragma once

#include "DryGrainReports.h"

namespace hestova::reports {

// "外购详细报表": the external purchases of a period one by one.
class TfmOther_Report_detail final : public DryGrainDetail {
    Q_OBJECT

public:
    explicit TfmOther_Report_detail(QWidget* owner);
    static const ReportSpec& Spec();

    QLineEdit* edtPZH;
    QLineEdit* edtXM; // part of the driver's name

protected:
    void appendTextBoxes(SqlText& where) const override;
};

} // namespace hestova::reports
