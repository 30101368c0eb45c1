#pragma once

#include "TonnageDayReport.h"

namespace hestova::reports {

// The external-purchase day statistics ("外购日统计"): dry grain, damp grain and screenings, in
// this order, each with its figures or "…无数据。".
class TfmDayReportWG : public TonnageDayReport {
    Q_OBJECT

public:
    explicit TfmDayReportWG(QWidget* owner = nullptr);

protected:
    void find() override;
    QString templateFile() const override { return "外购统计.fr3"; }
};

} // namespace hestova::reports
