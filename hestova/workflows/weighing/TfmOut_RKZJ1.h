#pragma once

#include "OutboundWeighings.h"
#include "WeighingListBase.h"

namespace hestova::workflows {

// "出库出车检": the branch's outbound vouchers waiting for the loaded truck's weighing.
class TfmOut_RKZJ1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmOut_RKZJ1(QWidget* owner) : WeighingListBase(outboundGrossStep(), owner) {}
};

} // namespace hestova::workflows
