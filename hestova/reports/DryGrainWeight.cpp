#include "DryGrainWeight.h"

#include "SystemParameters.h"

namespace hestova::reports {
namespace {

// S crosses as an exact number: the statement computes in decimals, not in floating point.
const QString kS = QStringLiteral("cast(? as decimal(12,4))");

// The factor of net weight kept: 1 - max(水分 - S, 0) * 1.2 / 100.
SqlText keptFactor(const zv::Decimal& standard) {
    const zv::odbc::Value s(standard);
    return SqlText().append("(1-(case when 水分- " + kS + " <0 then 0 else 水分-" + kS + " end )*1.2/100)",
                            {s, s});
}

} // namespace

zv::Decimal standardMoisture() {
    const auto value = zv::Decimal::parse(readSystemParameter(kStandardMoisture).trimmed().toStdString());
    if (!value || *value < zv::Decimal::fromInt(10))
        throw FilterError("干粮系数设置有问题，不能小于10！");
    return *value;
}

SqlText dryGrainTotals(const zv::Decimal& standard) {
    const SqlText dry = SqlText(" round(sum(净重*").append(keptFactor(standard)).append("),0) ");
    return SqlText("count(*) as 车数,sum(净重) as 净重,")
        .append(dry)
        .append(" as 干粮净重, round((100-( (")
        .append(dry)
        .append(") /sum(净重))*100)/1.2 + " + kS + ",3) as 平均水分", {zv::odbc::Value(standard)});
}

SqlText dryGrainWeight(const zv::Decimal& standard) {
    return SqlText(" round(净重*").append(keptFactor(standard)).append(",0) ");
}

} // namespace hestova::reports
