#pragma once

#include "InboundAmounts.h"
#include "InboundWeighings.h"
#include "WeighingWindowBase.h"

namespace hestova::workflows {

// "入库空检": takes the empty truck's tare weight, works out the net weight, the moisture deduction and
// the money, and stores the voucher at flow state 3, sealed and marked for upload.
class TfmRKKJ2 final : public WeighingWindowBase {
    Q_OBJECT

public:
    TfmRKKJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom);

    long long GrossWeight = 0;
    long long TareWeight = 0;
    long long NetWeight = 0;
    long long WaterDeduction = 0;

    QPushButton* bbnToJS = nullptr;

    // "确认去结算": stores and hands the voucher to the settlement.
    void bbnToJSClick();

protected:
    void showVoucher(zv::data::Dataset& row) override;
    bool takeAccepted(long long tare) override;
    void addStoreColumns(StoreColumns& update) override;
    void enableConfirms(bool enabled) override;

private:
    // The admixture typed, a whole number of kilograms not below 0.
    std::optional<long long> admixture();
    std::optional<AmountInputs> amountInputs(long long tare, long long admixture);
    bool writeDeductions(const Amounts& amounts);
    void showAmounts(const Amounts& amounts);

    std::optional<Amounts> amounts_;
    zv::Decimal unloadingRate_;
    long long admixture_ = 0;
};

} // namespace hestova::workflows
