// The net weight, moisture deduction and money of an inbound tare weighing.
#pragma once

#include "decimal/decimal.h"

#include <QString>
#include <optional>

namespace hestova::workflows {

struct AmountInputs {
    long long grossWeight = 0;    // kg
    long long tareWeight = 0;     // kg
    long long admixture = 0;      // kg deducted for admixture
    zv::Decimal deductionFactor;  // (水分 - 标准水分) * 扣量标准 / 100, kg per kg of net weight
    zv::Decimal dryingFactor;     // (水分 - 标准水分) * 水分扣价 / 100, of the amount payable
    zv::Decimal actualPrice;      // 元/吨
    zv::Decimal standardPrice;    // 元/吨
    zv::Decimal unloadingRate;    // 元/吨
    bool standardPricing = false; // the pricing mode "标准单价"
};

struct Amounts {
    long long netWeight = 0;      // gross - tare - admixture
    long long waterDeduction = 0; // negative when the moisture is below the standard
    long long pureWeight = 0;     // net - moisture deduction
    zv::Decimal payable;          // 元, two decimals
    zv::Decimal unloadingFee;
    zv::Decimal dryingDeduction;
    zv::Decimal paid; // payable - unloading fee - drying deduction
};

// Each value is rounded as it is shown before the next one is worked out from it: the deduction to
// whole kilograms, money to cents, halves away from zero.
Amounts InboundAmounts(const AmountInputs& in);

// Money as the weighing shows it: "0.00".
QString moneyText(const zv::Decimal& value);

// Why the amounts cannot be stored (an admixture deduction above the weighed weight, a moisture deduction
// above the net weight, a negative amount payable or paid), as the user is told; nothing when they can.
std::optional<QString> amountsProblem(const Amounts& amounts);

} // namespace hestova::workflows
