/*
 * Builds the two inbound WeighingStep descriptions once each and hands out references to them: the
 * settlement step is spelled out field by field, and the invoicing step is a copy of it with its
 * weighing kind, captions, window classes and two list options replaced.
 */
#include "SettlementStep.h"

namespace hestova::workflows {

const WeighingStep& inboundSettlementStep() {
    // A function-local static is built on the first call only, C++ runs that initialization once
    // even with concurrent callers, and the reference returned stays valid for the rest of the
    // program; the designators must keep WeighingStep's declaration order.
    static const WeighingStep step{
        .flow = inboundFlow(),
        .weighing = Weighing::Settlement,
        .caption = "入库结算",
        .listClass = "TfmRKJS1",
        .listInstance = "fmRKJS1",
        .window = {"TfmRKJS2", "入库结算"},
        .openName = "actJS",
        .openCaption = "结算",
        .grid = {{"分厂"},
                 {"凭证号"},
                 {"原粮品名"},
                 {"收购性质"},
                 {"水分"},
                 {"等级"},
                 {"容重"},
                 {"姓名"},
                 weightColumn("毛重"),
                 weightColumn("皮重"),
                 weightColumn("掺杂扣重"),
                 weightColumn("净重"),
                 {"身份证"},
                 {"县"},
                 {"乡"},
                 {"车马标志"},
                 {"车牌号"},
                 {"检验员"},
                 {"皮重时间"}},
        .listReadsIdCard = true,
        .typeFilterWithCard = false,
        .showOpensSingleRow = true,
        .fields = {},
        .weightControl = "",
        .weightLabel = "",
        .ledName = "",
        .confirmCaption = "",
        .refresh = ListRefresh::OnCloseWhenFromList,
        .listAnyBranch = true,
        .repeatType = "复打",
    };
    return step;
}

// The invoicing list is the settlement list over other vouchers, without the ID card.
const WeighingStep& inboundInvoicingStep() {
    // Copying the settlement step keeps its grid, flow, refresh rule, any-branch listing and
    // repeat type; calling it here also builds that step first if it does not exist yet.
    static const WeighingStep step = [] {
        WeighingStep invoicing = inboundSettlementStep();
        invoicing.weighing = Weighing::Invoicing;
        invoicing.caption = "入库开票";
        invoicing.listClass = "TfmRKFP1";
        invoicing.listInstance = "fmRKFP1";
        invoicing.window = {"TfmRKFP2", "入库开票"};
        invoicing.listReadsIdCard = false;
        invoicing.showOpensSingleRow = false;
        invoicing.emptyGridText = "没有数据";
        return invoicing;
    }();
    return step;
}

} // namespace hestova::workflows
