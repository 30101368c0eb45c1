#pragma once

#include "SettlementStep.h"
#include "WeighingListBase.h"

namespace hestova::workflows {

// "入库结算": the weighed vouchers of the session branch or of any branch (正常, or 复打 with an
// approved settlement reprint), opening the settlement window for the chosen one.
class TfmRKJS1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmRKJS1(QWidget* owner) : WeighingListBase(inboundSettlementStep(), owner) {}
};

} // namespace hestova::workflows
