#include "FlowProfile.h"

namespace hestova::workflows {

const FlowProfile& inboundFlow() {
    static const FlowProfile flow{{"foodin", "录入", "入库凭证号"}, "v_foodin", "rk", PhotoFolder::Inbound};
    return flow;
}

} // namespace hestova::workflows
