#pragma once

#include "InboundWeighings.h"
#include "WeighingWindowBase.h"

namespace hestova::workflows {

// "入库重检": takes the loaded truck's gross weight and stores the voucher at flow state 2, sealed.
class TfmRKZJ2 final : public WeighingWindowBase {
    Q_OBJECT

public:
    TfmRKZJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
        : WeighingWindowBase(inboundGrossStep(), opener, voucher, openedFrom) {}

protected:
    // The state reserve's two-copy layout when ini [登录] 报表打印 is "1".
    void printStep() override;
};

} // namespace hestova::workflows
