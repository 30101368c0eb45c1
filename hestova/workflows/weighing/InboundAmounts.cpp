#include "InboundAmounts.h"

namespace hestova::workflows {
namespace {

constexpr auto kHalfUp = zv::RoundingMode::HalfAwayFromZero;

// price (元/吨) × weight (kg) in 元, to cents.
zv::Decimal amountOf(const zv::Decimal& price, long long weight) {
    return (price * zv::Decimal::fromInt(weight)).divide(zv::Decimal::fromInt(1000), 2, kHalfUp);
}

} // namespace

Amounts InboundAmounts(const AmountInputs& in) {
    Amounts out;
    out.netWeight = in.grossWeight - in.tareWeight - in.admixture;
    out.waterDeduction =
        (in.deductionFactor * zv::Decimal::fromInt(out.netWeight)).round(0, kHalfUp).toInt64();
    out.pureWeight = out.netWeight - out.waterDeduction;
    out.payable = in.standardPricing ? amountOf(in.standardPrice, out.pureWeight)
                                     : amountOf(in.actualPrice, out.netWeight);
    out.unloadingFee = amountOf(in.unloadingRate, out.netWeight);
    out.dryingDeduction = (out.payable * in.dryingFactor).round(2, kHalfUp);
    out.paid = out.payable - out.unloadingFee - out.dryingDeduction;
    return out;
}

} // namespace hestova::workflows
