// The two weighings of an outbound truck: empty (tare) when it comes in to be loaded, loaded (gross)
// when it leaves.
#pragma once

#include "WeighingStep.h"

namespace hestova::workflows {

const WeighingStep& outboundTareStep();
const WeighingStep& outboundGrossStep();

} // namespace hestova::workflows
