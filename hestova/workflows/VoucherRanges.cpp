#include "VoucherRanges.h"

#include "forms/error_text.h"

#include <array>

namespace hestova::workflows {
namespace {

using zv::Decimal;
using zv::forms::NumberRange;

// The ranges with the places the voucher tables keep: a value is checked as it is stored.
const NumberRange kPercent{.least = Decimal::fromInt(0), .most = Decimal::fromInt(100), .places = 1};
const NumberRange kAboveZero{.least = Decimal::fromInt(0), .leastExcluded = true, .places = 1};
const NumberRange kNotNegative{.least = Decimal::fromInt(0), .places = 1};
const NumberRange kWholeNotNegative{.least = Decimal::fromInt(0), .places = 0};

struct ColumnRange {
    const char* column;
    const NumberRange& range;
};

const std::array kRanges{
    // Moisture, impurity and the defect readings are percentages.
    ColumnRange{"水分", kPercent},
    ColumnRange{"杂质", kPercent},
    ColumnRange{"生霉", kPercent},
    ColumnRange{"谷外糙米", kPercent},
    ColumnRange{"不完善粒", kPercent},
    ColumnRange{"损伤粒", kPercent},
    ColumnRange{"互混", kPercent},
    ColumnRange{"黄粒米", kPercent},
    ColumnRange{"整精米", kPercent},
    // Test weight in grams per litre.
    ColumnRange{"容重", kAboveZero},
    // Prices and the unloading fee in 元 per ton; the admixture deduction in whole kilograms.
    ColumnRange{"实际单价", kNotNegative},
    ColumnRange{"标准单价", kNotNegative},
    ColumnRange{"取值单价", kNotNegative},
    ColumnRange{"卸车费标准", kNotNegative},
    ColumnRange{"掺杂扣重", kWholeNotNegative},
};

} // namespace

std::optional<NumberRange> voucherRange(const QString& column) {
    for (const ColumnRange& entry : kRanges)
        if (column == QString::fromUtf8(entry.column))
            return entry.range;
    return std::nullopt;
}

void setVoucherRange(QWidget* box, const QString& column) {
    if (const auto range = voucherRange(column))
        zv::forms::setNumberRange(box, *range);
}

std::optional<QString> rangeProblem(const QString& column, const QString& text, const QString& name) {
    const auto range = voucherRange(column);
    const auto value = Decimal::parse(text.trimmed().toStdString());
    if (!range || !value || range->holds(*value))
        return std::nullopt;
    return zv::forms::outOfRangeText(name.isEmpty() ? column : name);
}

} // namespace hestova::workflows
