#pragma once

#include "ExternalWeighings.h"
#include "WeighingListBase.h"

namespace hestova::workflows {

// "外购重检": the branch's external-purchase vouchers waiting for the gross weighing.
class TfmOther_RKZJ1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmOther_RKZJ1(QWidget* owner) : WeighingListBase(externalGrossStep(), owner) {}
};

} // namespace hestova::workflows
