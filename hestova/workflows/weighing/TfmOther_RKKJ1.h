#pragma once

#include "ExternalWeighings.h"
#include "WeighingListBase.h"

namespace hestova::workflows {

// "外购空检": the branch's external-purchase vouchers waiting for the tare weighing.
class TfmOther_RKKJ1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmOther_RKKJ1(QWidget* owner) : WeighingListBase(externalTareStep(), owner) {}
};

} // namespace hestova::workflows
