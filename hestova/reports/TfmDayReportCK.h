#pragma once

#include "TonnageDayReport.h"

namespace hestova::reports {

// The outbound day statistics ("出库日统计"), by the time of the second (gross) weighing.
class TfmDayReportCK : public TonnageDayReport {
    Q_OBJECT

public:
    explicit TfmDayReportCK(QWidget* owner = nullptr);

protected:
    void find() override;
    QString templateFile() const override { return "出库统计.fr3"; }
};

} // namespace hestova::reports
