// The fields the detail window of each voucher kind shows, in their order.
#pragma once

#include "DetailProfile.h"

namespace hestova::workflows {

std::vector<DetailField> inboundDetailFields();
std::vector<DetailField> outboundDetailFields();
std::vector<DetailField> externalDetailFields();

} // namespace hestova::workflows
