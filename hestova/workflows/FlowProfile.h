#pragma once

#include "PhotoFiles.h"
#include "VoucherNumbering.h"

namespace hestova::workflows {

// What every window of one voucher kind shares, from its entry to its last weighing.
struct FlowProfile {
    VoucherCounter counter; // the voucher table, the ini section and the number floor
    const char* view;       // the table's view with the computed columns
    const char* helpArea;   // area of the help topics: rk
    PhotoFolder photos;     // where the weighings keep their snapshots
};

// The inbound vouchers (foodin).
const FlowProfile& inboundFlow();

} // namespace hestova::workflows
