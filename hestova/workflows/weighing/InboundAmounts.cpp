/*
 * Works out the money and weights of an inbound tare weighing in a fixed chain. Each value is
 * rounded before the next one is derived from it: the net weight, then the moisture deduction, the
 * pure weight, the payable amount, the unloading fee, the drying deduction and finally the amount
 * paid. amountsProblem then checks the result in order and returns the first refusal message, or
 * nothing.
 */
#include "InboundAmounts.h"

#include "text/format_float.h"

namespace hestova::workflows {
namespace {

// Amounts round halves away from zero, whereas the corrected unit price tested elsewhere rounds
// halves to even.
constexpr auto kHalfUp = zv::RoundingMode::HalfAwayFromZero;

// price (元/吨) × weight (kg) in 元, to cents.
zv::Decimal amountOf(const zv::Decimal& price, long long weight) {
    // For example, 1183 元/吨 × 12,345 kg = 14,604,135 / 1000 = 14,604.135, which gives 14,604.14.
    return (price * zv::Decimal::fromInt(weight)).divide(zv::Decimal::fromInt(1000), 2, kHalfUp);
}

} // namespace

QString moneyText(const zv::Decimal& value) {
    return QString::fromStdString(zv::formatFloat("0.00", value));
}

Amounts InboundAmounts(const AmountInputs& in) {
    Amounts out;
    // This can go negative when the admixture is large; amountsProblem refuses that case.
    out.netWeight = in.grossWeight - in.tareWeight - in.admixture;
    // For example, a factor of 0.03 on a net of 10,000 kg deducts 300 kg. A moisture below the
    // standard gives a negative factor, so the pure weight then exceeds the net.
    out.waterDeduction =
        (in.deductionFactor * zv::Decimal::fromInt(out.netWeight)).round(0, kHalfUp).toInt64();
    out.pureWeight = out.netWeight - out.waterDeduction;
    // Standard pricing pays the pure weight at the standard price; otherwise the net weight is
    // paid at the actual price.
    out.payable = in.standardPricing ? amountOf(in.standardPrice, out.pureWeight)
                                     : amountOf(in.actualPrice, out.netWeight);
    // The unloading fee always uses the net weight, in either pricing mode.
    out.unloadingFee = amountOf(in.unloadingRate, out.netWeight);
    // The drying deduction is a share of the already rounded payable amount, itself rounded to
    // cents.
    out.dryingDeduction = (out.payable * in.dryingFactor).round(2, kHalfUp);
    out.paid = out.payable - out.unloadingFee - out.dryingDeduction;
    return out;
}

// The checks run in this order, and only the first one that fails is reported.
std::optional<QString> amountsProblem(const Amounts& amounts) {
    if (amounts.netWeight < 0)
        return QString("掺杂扣重超过了毛重减皮重，净重为%1公斤，不能保存！").arg(amounts.netWeight);
    if (amounts.waterDeduction > amounts.netWeight)
        return QString("水扣重%1公斤超过了净重%2公斤，不能保存！请检查该凭证的水分。")
            .arg(amounts.waterDeduction)
            .arg(amounts.netWeight);
    if (amounts.payable.isNegative())
        return "应付款" + moneyText(amounts.payable) + "元是负数，不能保存！";
    if (amounts.paid.isNegative())
        return "实付款" + moneyText(amounts.paid) + "元是负数，不能保存！";
    return std::nullopt;
}

} // namespace hestova::workflows
