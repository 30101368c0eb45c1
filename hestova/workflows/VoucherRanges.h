// The values a grain voucher's quality and price columns can hold, the same in the three voucher
// tables: the entry and detail windows' boxes take no value outside them, and no request or approval
// writes one.
#pragma once

#include "forms/number_box.h"

#include <QString>
#include <optional>

namespace hestova::workflows {

// The range of a voucher column; nothing for a column without one.
std::optional<zv::forms::NumberRange> voucherRange(const QString& column);

// Declares the column's range on its box (a number box refuses a value outside it as it is left).
void setVoucherRange(QWidget* box, const QString& column);

// "“水分”的数值超出范围！" when the text is a number outside the column's range as the column stores
// it; nothing otherwise. The message names the column, or `name` when one is given.
std::optional<QString> rangeProblem(const QString& column, const QString& text, const QString& name = {});

} // namespace hestova::workflows
