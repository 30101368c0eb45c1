#pragma once

#include "OutboundWeighings.h"
#include "WeighingWindowBase.h"

namespace hestova::workflows {

// "出库进车检": takes the empty truck's tare weight and stores the voucher at flow state 2.
class TfmOut_RKKJ2 final : public WeighingWindowBase {
    Q_OBJECT

public:
    TfmOut_RKKJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
        : WeighingWindowBase(outboundTareStep(), opener, voucher, openedFrom) {}
};

} // namespace hestova::workflows
