#include "TonnageDayReport.h"

#include "TextForms.h"
#include "TfmMain.h"

namespace hestova::reports {

TonnageDayReport::TonnageDayReport(const DayReportSpec& spec, const char* view, const char* timeColumn,
                                   const char* titleSuffix, QWidget* owner)
    : DayReportWindow(spec, owner), view_(view), timeColumn_(timeColumn), titleSuffix_(titleSuffix) {}

void TonnageDayReport::openTotals(const QString& head, const QString& tail) {
    clearResult();
    where_ = conditions(timeColumn_);
    const zv::odbc::Value s(standardMoisture());
    // S crosses as an exact number: the statement computes in decimals, not in floating point.
    const QString S = "cast(? as decimal(12,4))";
    const QString dry =
        " round(sum(净重*(1-(case when 水分- " + S + " <0 then 0 else 水分-" + S + " end )*1.2/100)),0) ";
    SqlText sql;
    sql.append(" select " + head + "count(*) as 车数,sum(净重) as 净重," + dry + " as 干粮净重, ", {s, s});
    sql.append(" round((100-( (" + dry + ") /sum(净重))*100)/1.2 + " + S + ",3) as 平均水分  from " + view_,
               {s, s, s});
    sql.append(where_).append(tail);
    qr.close();
    qr.open(sql.sql().toStdString(), sql.values());
}

QString TonnageDayReport::tonnagePiece(int row, const QString& suffix) {
    const auto value = [&](const char* field) -> const zv::odbc::Value& {
        return qr.valueAt(row, *qr.fieldIndex(field));
    };
    const QString count = textOf(value("车数"));
    const QString net = weightFigure(value("净重"), true);
    const QString dry = weightFigure(value("干粮净重"), true);
    const QString moisture = moistureFigure(value("平均水分"));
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
    printSheet(templateFile(), fmMain->Branch + titleSuffix_);
}

} // namespace hestova::reports
