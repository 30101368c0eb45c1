#pragma once

#include "OutboundWeighings.h"
#include "WeighingWindowBase.h"

namespace hestova::workflows {

// "出库出车检": takes the loaded truck's gross weight and stores the voucher at flow state 3, marked for
// upload.
class TfmOut_RKZJ2 final : public WeighingWindowBase {
    Q_OBJECT

public:
    TfmOut_RKZJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
        : WeighingWindowBase(outboundGrossStep(), opener, voucher, openedFrom) {}
};

} // namespace hestova::workflows
