#pragma once

#include "DayReportWindow.h"

namespace hestova::reports {

// The outbound and external-purchase day reports: weights in tonnes, the dry-grain weight worked
// out in the statement with the standard moisture S of system parameter 1020 (every point of
// moisture above S deducts 1.2 percent), no money.
class TonnageDayReport : public DayReportWindow {
    Q_OBJECT

public:
    TonnageDayReport(const DayReportSpec& spec, const char* view, const char* timeColumn,
                     const char* titleSuffix, QWidget* owner);

protected:
    void print() override;
    // The template printed for the last run.
    virtual QString templateFile() const = 0;

    // " select <head>count, net, dry and average moisture from <view> where ... <tail>"; the
    // conditions are kept for the last truck.
    void openTotals(const QString& head, const QString& tail);
    // " 车数：.. 净重：..吨 干粮净重：..吨 平均水分：.." of one row of `qr`, its print values kept under
    // the objects mCS, mJZ, mGLJZ, mPJSF followed by `suffix`.
    QString tonnagePiece(int row, const QString& suffix);
    // The label and the last truck's time under the last conditions.
    QString lastTruck(const QString& label);

private:
    const char* view_;
    const char* timeColumn_;
    const char* titleSuffix_;
    SqlText where_;
};

} // namespace hestova::reports
