// The two weighings of an inbound truck: loaded (gross) after the quality entry, empty (tare) after
// unloading.
#pragma once

#include "WeighingStep.h"

namespace hestova::workflows {

const WeighingStep& inboundGrossStep();
const WeighingStep& inboundTareStep();

} // namespace hestova::workflows
