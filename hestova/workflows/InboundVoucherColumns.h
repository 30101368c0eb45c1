#pragma once

#include <QString>

namespace hestova::workflows {

// The inbound voucher's columns as the browser, the detail window and the detail report read them
// from the v_foodin views: 流水号 … 纯重, then the money columns of the pricing mode under their plain
// names ("标准单价": the "2" columns).
QString inboundVoucherColumns(const QString& priceMode);

// The sums of those money columns and of 净重, under the same names.
QString inboundVoucherTotals(const QString& priceMode);

} // namespace hestova::workflows
