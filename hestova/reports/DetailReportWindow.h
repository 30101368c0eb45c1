#pragma once

#include "ReportWindow.h"

#include <optional>

class QLineEdit;

namespace hestova::reports {

// A detail report: opened from the ribbon for the user to search, or preset by a summary's
// drill-down with the condition and box texts of the clicked row.
class DetailReportWindow : public ReportWindow {
    Q_OBJECT

public:
    using ReportWindow::ReportWindow;

    // Set by a drill-down: the next search uses this condition (and clears it) and remembers nothing.
    std::optional<SqlText> PresetWhere;
    // "1" once a drill-down has preset the window: opening keeps its boxes and dates.
    QString PresetMark;

    // The drill-down of `owner`: the dates, the boxes of the row's columns and the condition; then
    // the search runs and the window shows modally.
    void runPreset(const DrillDown& drill, const QDate& start, const QDate& end, QWidget* owner);

protected:
    // A free-text box after the lists, read with them.
    QLineEdit* addTextBox(const char* name, const QString& label);
    // The voucher-number box edtPZH (凭证号), which takes whole numbers only.
    QLineEdit* addVoucherNumberBox();

    bool keepsPresetBoxes() const override { return !PresetMark.isEmpty(); }
};

} // namespace hestova::reports
