#pragma once

#include "OutboundWeighings.h"
#include "WeighingListBase.h"

namespace hestova::workflows {

// "出库进车检": the branch's outbound vouchers waiting for the empty truck's weighing.
class TfmOut_RKKJ1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmOut_RKKJ1(QWidget* owner) : WeighingListBase(outboundTareStep(), owner) {}
};

} // namespace hestova::workflows
