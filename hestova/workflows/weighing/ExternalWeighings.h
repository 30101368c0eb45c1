// The two weighings of an external-purchase truck: loaded (gross) first, empty (tare) after unloading.
#pragma once

#include "WeighingStep.h"

namespace hestova::workflows {

const WeighingStep& externalGrossStep();
const WeighingStep& externalTareStep();

} // namespace hestova::workflows
