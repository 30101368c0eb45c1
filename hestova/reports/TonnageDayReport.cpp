/*
 * Shared base of the tonnage day reports. It holds a view, its time column and a title suffix.
 * openTotals runs one totals statement over that view under the window's conditions. Each row can
 * then become a text piece whose figures are also stored as print values. openTotals must run
 * before tonnagePiece and lastTruck, because both read what it left in qr and where_.
 */
#include "TonnageDayReport.h"

#include "DryGrainWeight.h"
#include "TextForms.h"
#include "TfmMain.h"

namespace hestova::reports {

TonnageDayReport::TonnageDayReport(const DayReportSpec& spec, const char* view, const char* timeColumn,
                                   const char* titleSuffix, QWidget* owner)
    : DayReportWindow(spec, owner), view_(view), timeColumn_(timeColumn), titleSuffix_(titleSuffix) {}

void TonnageDayReport::openTotals(const QString& head, const QString& tail) {
    clearResult();
    // The conditions are kept so lastTruck can ask about the same rows later.
    where_ = conditions(timeColumn_);
    SqlText sql(" select " + head);
    sql.append(dryGrainTotals(standardMoisture())).append("  from " + QString(view_));
    sql.append(where_).append(tail);
    // qr is closed before reopening, so a repeated run replaces the earlier result.
    qr.close();
    qr.open(sql.sql().toStdString(), sql.values());
}

QString TonnageDayReport::tonnagePiece(int row, const QString& suffix) {
    const auto value = [&](const char* field) -> const zv::odbc::Value& {
        // Each field is found by name in qr's current result.
        return qr.valueAt(row, *qr.fieldIndex(field));
    };
    const QString count = textOf(value("车数"));
    const QString net = weightFigure(value("净重"), true);
    const QString dry = weightFigure(value("干粮净重"), true);
    const QString moisture = moistureFigure(value("平均水分"));
    // The print values reuse the texts of the line, so the printed sheet and the memo show the
    // same figures.
    setPrintValue("mCS" + suffix, count);
    setPrintValue("mJZ" + suffix, net);
    setPrintValue("mGLJZ" + suffix, dry);
    setPrintValue("mPJSF" + suffix, moisture);
    return " 车数：" + count + " 净重：" + net + "吨" + " 干粮净重：" + dry + "吨" + " 平均水分：" + moisture;
}

QString TonnageDayReport::lastTruck(const QString& label) {
    return lastTruckText(label, view_, timeColumn_, where_);
}

void TonnageDayReport::print() {
    // The printed title is the main window's branch followed by this report's suffix, as in
    // 一分厂(出库统计).
    printSheet(templateFile(), fmMain->Branch + titleSuffix_);
}

} // namespace hestova::reports
