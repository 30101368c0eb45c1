#pragma once

#include "DistributionConditions.h"
#include "ReportWindow.h"

class QTabWidget;

namespace hestova::reports {

class BarChart;

// "入库粮食收购分布报表（含未结算）": the weighed inbound vouchers totalled per day, month or year,
// optionally grouped like the inbound summary, as a grid and as a bar chart of the net weights.
class TfmReport_Dist final : public ReportWindow {
    Q_OBJECT

public:
    explicit TfmReport_Dist(QWidget* owner);
    static const ReportSpec& Spec();

    // FilterError naming the first required box that is empty.
    void ValidateFilters();

    QTabWidget* PageControl1;
    BarChart* DBChart1;
    QPushButton* bbnBmp;
    QAction* actOutBmp;

public slots:
    void actOutBmpExecute();

protected:
    void search() override;
    void drillDown() override;
    QString statusLine(int rows, zv::data::Dataset& totals) const override;

private:
    // What the last search grouped by, for its drill-down.
    struct Search {
        Grouping grouping;
        Period period = Period::Month;
        QString settlement;
        QString dateColumn;
    };
    Search last_;
};

} // namespace hestova::reports
