/*
 * Presets and runs a detail report from a summary's drill-down, and adds the window's free-text
 * and voucher-number filter boxes.
 */
#include "DetailReportWindow.h"

#include "DateBox.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"

#include <QComboBox>
#include <QLineEdit>

namespace hestova::reports {

void DetailReportWindow::runPreset(const DrillDown& drill, const QDate& start, const QDate& end,
                                   QWidget* owner) {
    edtStart->setDate(start);
    edtEnd->setDate(end);
    // Each drill-down column goes only into the box found for it; a column whose box lookup yields
    // null is skipped.
    for (auto it = drill.boxes.begin(); it != drill.boxes.end(); ++it)
        if (QComboBox* box = boxForColumn(it.key()))
            box->setEditText(it.value());
    // Both presets are set before the search runs, so that search uses the drill-down condition
    // and keepsPresetBoxes() already returns true.
    PresetWhere = drill.where;
    PresetMark = "1";
    actFindExecute();
    // The window is shown only after the search, so it opens with the drill-down's rows.
    zv::forms::showModal(*this, owner);
}

QLineEdit* DetailReportWindow::addTextBox(const char* name, const QString& label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    addFilterBox(label, edit);
    return edit;
}

QLineEdit* DetailReportWindow::addVoucherNumberBox() {
    QLineEdit* edit = addTextBox("edtPZH", "凭证号");
    zv::forms::makeNumberBox(edit, zv::forms::NumberKind::Integer, "凭证号");
    return edit;
}

} // namespace hestova::reports
