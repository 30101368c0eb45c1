#pragma once

#include "InboundWeighings.h"
#include "WeighingListBase.h"

namespace hestova::workflows {

// "入库空检": the branch's inbound vouchers waiting for the tare weighing.
class TfmRKKJ1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmRKKJ1(QWidget* owner) : WeighingListBase(inboundTareStep(), owner) {}
};

} // namespace hestova::workflows
