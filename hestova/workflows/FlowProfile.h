#pragma once

#include "PhotoFiles.h"
#include "VoucherNumbering.h"

#include <algorithm>

namespace hestova::workflows {

// One step of a voucher's road: which vouchers wait for it, the flow state it leaves, its seal and
// its print.
struct FlowStage {
    const char* waitingView; // the branch's vouchers waiting for the step: v_foodin_rkzj1 (entry: none)
    int stateBefore;         // 流程号 of a voucher waiting for the step (entry: 0)
    int stateAfter;          // 流程号 once stored
    bool marksUpload;        // sets flag1 = 1: the last weighing
    int sealKind;            // step kind of the seal; 0: the step is not sealed
    int printSwitch;         // system parameter; its integer value 1 prints after the step
    int printKind;           // step kind of the printed voucher
    const char* waitingCondition = nullptr; // narrows the waiting view further
};

// The one description of a voucher kind (inbound, outbound, external purchase) that its entry,
// weighing, detail and report windows read.
struct FlowProfile {
    VoucherCounter counter;    // the voucher table, the ini section and the number floor
    const char* view;          // the table's view with the computed columns
    const char* helpArea;      // area of the help topics: rk
    PhotoFolder photos;        // where the weighings keep their snapshots
    const char* entryModule;   // module whose right level the entry window receives: Luru
    const char* nameCondition; // the lists' second search condition: 姓名
    const char* nameColumn;    // the column it searches: 姓名, 司机姓名, 来源地
    FlowStage entry;
    FlowStage gross;          // the loaded truck
    FlowStage tare;           // the empty truck
    FlowStage settle = {};    // the settlement (inbound only)
    FlowStage invoicing = {}; // the invoice of a weighed or settled voucher (inbound only)

    // The flow state the last weighing leaves: from here on the centre holds a copy, and every change
    // sets the upload mark flag1 again.
    int lastWeighingState() const { return std::max(gross.stateAfter, tare.stateAfter); }
};

// The inbound vouchers (foodin): entry, gross, tare, then the settlement.
const FlowProfile& inboundFlow();
// The outbound vouchers (foodout): entry, then the empty truck first; nothing is sealed.
const FlowProfile& outboundFlow();
// The external-purchase vouchers (foodotherin): entry, gross, tare; no settlement.
const FlowProfile& externalFlow();

} // namespace hestova::workflows
