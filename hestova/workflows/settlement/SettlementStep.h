// The settlement of an inbound voucher as a step of its flow: weighed (流程号 3) to settled (4).
#pragma once

#include "WeighingStep.h"

namespace hestova::workflows {

// The list of weighed vouchers of any branch, with the settlement window as its working window.
const WeighingStep& inboundSettlementStep();

} // namespace hestova::workflows
