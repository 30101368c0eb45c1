#pragma once

#include "InboundWeighings.h"
#include "WeighingListBase.h"

namespace hestova::workflows {

// "入库重检": the branch's inbound vouchers waiting for the gross weighing.
class TfmRKZJ1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmRKZJ1(QWidget* owner) : WeighingListBase(inboundGrossStep(), owner) {}
};

} // namespace hestova::workflows
