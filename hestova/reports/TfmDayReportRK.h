#pragma once

#include "DayReportWindow.h"

class QRadioButton;
class QTableView;

namespace hestova::reports {

// The inbound day statistics ("入库日统计"): by tare weighing (入库统计) or by settlement
// (结算统计); the day summary, the grade-and-moisture breakdown with its grid, the printed sheet
// after the summary and the Excel day statement after the breakdown.
class TfmDayReportRK : public DayReportWindow {
    Q_OBJECT

public:
    explicit TfmDayReportRK(QWidget* owner = nullptr);

    QRadioButton* rbRK;
    QRadioButton* rbJS;
    QAction* actFind2;
    QPushButton* cxButton2;
    QTableView* dbgrid1;
    zv::data::Dataset qrOut;

    void SaveFilters();
    // The Excel day statements of the last grade-and-moisture breakdown (qz.xlsx, qz2.xlsx).
    void ExportDayStatement();
    void ExportReserveDayStatement();

public slots:
    void actFind2Execute();

protected:
    void find() override;
    void print() override;
    void LoadFilters() override;

private:
    // Saves the filters, empties the result and gives the conditions of the chosen kind.
    SqlText startRun();
    // The sums of the statements and the totals piece of one row of `qr` (its print values kept).
    QString sumList() const;
    QString totalsPiece(int row);
    void findByGrade();
    void showGradeColumns(bool shown);
    // The template's sheet filled by `write`, saved under a name the user chooses.
    template <typename Write>
    void exportStatement(const QString& templateName, Write&& write);

    bool bySettlement_ = false; // the kind of the last run
    QString title_;             // the print title of the last run
};

} // namespace hestova::reports
