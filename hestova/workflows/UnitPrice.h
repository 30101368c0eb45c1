#pragma once

#include "decimal/decimal.h"

#include <QString>

namespace hestova::workflows {

// How the price of a voucher is obtained (system parameter 1029, TfmMain::PriceMode).
inline const QString kStandardPriceMode = QStringLiteral("标准单价");
inline const QString kActualPriceMode = QStringLiteral("实际单价");

// The share of the standard price, in percent, that a moisture keeps: 100 - (moisture - standardMoisture)
// * rate. Below 0 the moisture turns the price negative.
zv::Decimal moistureShare(const zv::Decimal& moisture, const zv::Decimal& standardMoisture,
                          const zv::Decimal& rate);

// The standard price corrected by the moisture difference,
// (1 - (moisture - standardMoisture) * rate / 100) * standardPrice, computed exactly and rounded with
// halves to the even neighbour: to tens of 元/吨 when `precision` (parameter 1028) is "4", otherwise to
// whole 元/吨.
zv::Decimal correctedStandardPrice(const zv::Decimal& standardPrice, const zv::Decimal& moisture,
                                   const zv::Decimal& standardMoisture, const zv::Decimal& rate,
                                   const QString& precision);

// The shortest decimal text of a number: 14 for 14.0, 14.5 for 14.50.
QString decimalText(const zv::Decimal& value);

// A number typed or stored as text; throws std::invalid_argument naming the text when it is none.
zv::Decimal toDecimal(const QString& text);
// The number, or 0 when the text is not one.
zv::Decimal toDecimalDef(const QString& text);

} // namespace hestova::workflows
