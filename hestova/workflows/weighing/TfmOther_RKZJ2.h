#pragma once

#include "ExternalWeighings.h"
#include "WeighingWindowBase.h"

namespace hestova::workflows {

// "外购重检": takes the loaded truck's gross weight and stores the voucher at flow state 2, sealed.
class TfmOther_RKZJ2 final : public WeighingWindowBase {
    Q_OBJECT

public:
    TfmOther_RKZJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
        : WeighingWindowBase(externalGrossStep(), opener, voucher, openedFrom) {}
};

} // namespace hestova::workflows
