#pragma once

#include "ExternalWeighings.h"
#include "WeighingWindowBase.h"

namespace hestova::workflows {

// "外购空检": takes the empty truck's tare weight, shows the net weight and stores the voucher at flow
// state 3, sealed and marked for upload.
class TfmOther_RKKJ2 final : public WeighingWindowBase {
    Q_OBJECT

public:
    TfmOther_RKKJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom);

    long long GrossWeight = 0;
    long long TareWeight = 0;
    long long NetWeight = 0;

protected:
    void showVoucher(zv::data::Dataset& row) override;
    bool takeAccepted(long long tare) override;
};

} // namespace hestova::workflows
