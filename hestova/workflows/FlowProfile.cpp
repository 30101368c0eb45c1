/*
 * Defines the three voucher kinds' flow descriptions as function-local statics, built on first
 * call and shared by every caller. Each stage row lists its waiting view, state before and after,
 * upload mark, seal kind, print switch and print kind in FlowStage's field order.
 */
#include "FlowProfile.h"

#include "SystemParameters.h"

namespace hestova::workflows {

const FlowProfile& inboundFlow() {
    // Inbound: lastWeighingState is max(2, 3) = 3, the tare. Settlement and invoicing both wait at
    // 3 and leave 4; invoicing also takes state-4 vouchers whose 开票状态 is 1.
    static const FlowProfile flow{
        .counter = {"foodin", "录入", "入库凭证号"},
        .view = "v_foodin",
        .helpArea = "rk",
        .photos = PhotoFolder::Inbound,
        .entryModule = "Luru",
        .nameCondition = "姓名",
        .nameColumn = "姓名",
        .entry = {nullptr, 0, 1, false, 1, kPrintInboundEntry, 1},
        .gross = {"v_foodin_rkzj1", 1, 2, false, 2, kPrintInboundGross, 2},
        .tare = {"v_foodin_rkkj1", 2, 3, true, 3, kPrintInboundTare, 3},
        .settle = {"v_foodin_rkjs1", 3, 4, true, 4, 0, 0},
        // Weighed, or settled with no more than the settlement voucher.
        .invoicing = {"v_foodin", 3, 4, true, 4, 0, 0, "(流程号=3 or (流程号=4 and 开票状态=1))"},
    };
    return flow;
}

const FlowProfile& outboundFlow() {
    // Outbound: tare takes state 1 and gross follows at 2, so gross is the last weighing and
    // carries the upload mark; lastWeighingState is max(3, 2) = 3.
    static const FlowProfile flow{
        .counter = {"foodout", "出库", "出库凭证号"},
        .view = "v_foodout",
        .helpArea = "ck",
        .photos = PhotoFolder::Outbound,
        .entryModule = "Out_Luru",
        .nameCondition = "姓名",
        .nameColumn = "司机姓名",
        .entry = {nullptr, 0, 1, false, 0, kPrintOutboundEntry, 7},
        .gross = {"v_foodout_rkzj1", 2, 3, true, 0, kPrintOutboundGross, 9},
        .tare = {"v_foodout_rkkj1", 1, 2, false, 0, kPrintOutboundTare, 8},
    };
    return flow;
}

const FlowProfile& externalFlow() {
    // External purchase: gross then tare as inbound, with seal and print kinds 11 to 13. Settle
    // and invoicing are left value-initialized.
    static const FlowProfile flow{
        .counter = {"foodotherin", "外购", "外购凭证号"},
        .view = "v_foodotherin",
        .helpArea = "wg",
        .photos = PhotoFolder::External,
        .entryModule = "other_Luru",
        .nameCondition = "来源地",
        .nameColumn = "来源地",
        .entry = {nullptr, 0, 1, false, 11, kPrintOtherEntry, 11},
        .gross = {"v_foodotherin_rkzj1", 1, 2, false, 12, kPrintOtherGross, 12},
        .tare = {"v_foodotherin_rkkj1", 2, 3, true, 13, kPrintOtherTare, 13},
    };
    return flow;
}

} // namespace hestova::workflows
