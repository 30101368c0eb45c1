#pragma once

// The dry-grain weight of outbound and external-purchase grain, worked out in the statement: every
// point of moisture above the standard moisture S (system parameter 1020) deducts 1.2 percent of
// the net weight; grain at or below S keeps its full weight.

#include "ReportConditions.h"
#include "decimal/decimal.h"

namespace hestova::reports {

// System parameter 1020 as an exact number, its decimals kept; FilterError
// "干粮系数设置有问题，不能小于10！" when it is missing, no number or below 10.
zv::Decimal standardMoisture();

// "count(*) as 车数,sum(净重) as 净重,<dry> as 干粮净重, <average> as 平均水分": the dry weight rounded
// to whole kilograms and the average moisture (100 - dry / net * 100) / 1.2 + S to 3 decimals.
SqlText dryGrainTotals(const zv::Decimal& standard);

// One voucher's dry weight, whole kilograms.
SqlText dryGrainWeight(const zv::Decimal& standard);

} // namespace hestova::reports
