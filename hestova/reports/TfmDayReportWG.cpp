/*
 * Writes the external-purchase day statistics. find totals the day's rows per 原粮类型 and builds one
 * line that lists dry grain, damp grain and screenings in the order of kTypes. Each type shows its
 * tonnage piece, with print objects named by the type's suffix, or "…无数据。", and the line ends with
 * the last empty-weighing time.
 */
#include "TfmDayReportWG.h"

#include "TextForms.h"

namespace hestova::reports {
namespace {

const DayReportSpec kExternalSpec{"TfmDayReportWG", "外购日统计", "wg",
                                  "统计",           "外购统计",   SmsResultBoxes::FailuresAndSuccesses};

// The grain types of the line in their order, with the suffix of their print objects.
struct GrainType {
    const char* name;
    const char* suffix;
};
constexpr GrainType kTypes[] = {{"干粮", ""}, {"潮粮", "2"}, {"筛漏子", "3"}};

} // namespace

TfmDayReportWG::TfmDayReportWG(QWidget* owner)
    : TonnageDayReport(kExternalSpec, "v_foodotherin_rkjs1", "皮重时间", "(外购统计)", owner) {}

void TfmDayReportWG::find() {
    openTotals("原粮类型,", " group by 原粮类型 ");
    QString parts;
    // Rows whose 原粮类型 is not listed in kTypes are ignored. If a type appears in several rows, the
    // last one is used.
    for (const GrainType& type : kTypes) {
        QString part = QString(type.name) + "无数据。";
        for (int row = 0; row < qr.recordCount(); ++row)
            if (textOf(qr.valueAt(row, *qr.fieldIndex("原粮类型"))) == type.name)
                part = tonnagePiece(row, type.suffix);
        parts += part;
    }
    showLine(lineHead("外购统计 ") + parts + lastTruck(" 最后一车空检时间： ") + " 结束。");
}

} // namespace hestova::reports
