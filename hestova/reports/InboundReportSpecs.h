#pragma once

#include "ReportWindow.h"

namespace hestova::reports {

// The inbound vouchers' branch box, remembered under 分厂.
FilterBoxSpec inboundBranchBox();
// The inbound quality boxes (品名, 性质, 水分, 型态, 等级, 容重), each remembered under its label.
std::vector<FilterBoxSpec> inboundQualityBoxes();

// The boxes of the inbound reports: 分厂, 汇总 (summary only), 结算类型 with its items, then the
// quality boxes, each remembered under its label.
std::vector<FilterBoxSpec> inboundFilterBoxes(bool withReportType, const char* settlementItems);

// Grid columns: the leading ones, the money columns of the inbound reports, the trailing ones.
std::vector<GridColumnSpec> withMoneyColumns(std::vector<GridColumnSpec> leading,
                                             const std::vector<GridColumnSpec>& trailing);

} // namespace hestova::reports
