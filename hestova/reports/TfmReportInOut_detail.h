#pragma once

#include "ReportWindow.h"

#include <optional>

class QLineEdit;

namespace hestova::reports {

// "入库收支详细报表": the weighed inbound vouchers of a period one by one. Opened from the ribbon, or
// preset by a drill-down that hands over its condition and box texts.
class TfmReportInOut_detail final : public ReportWindow {
    Q_OBJECT

public:
    explicit TfmReportInOut_detail(QWidget* owner);
    static const ReportSpec& Spec();

    // Set by a drill-down: the next search uses this condition (and clears it) and remembers nothing.
    std::optional<SqlText> PresetWhere;
    // "1" once a drill-down has preset the window: opening keeps its boxes and dates.
    QString PresetMark;

    QLineEdit* edtPZH;

protected:
    void search() override;
    void drillDown() override;
    QString statusLine(int rows, zv::data::Dataset& totals) const override;
    bool keepsPresetBoxes() const override { return !PresetMark.isEmpty(); }
};

} // namespace hestova::reports
