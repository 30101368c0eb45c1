// The settlement clerk's steps of an inbound voucher: the settlement, weighed (流程号 3) to settled
// (4), and the invoicing of a weighed voucher or of one settled with the settlement voucher only.
#pragma once

#include "WeighingStep.h"

namespace hestova::workflows {

// The list of weighed vouchers of any branch, with the settlement window as its working window.
const WeighingStep& inboundSettlementStep();
// The list of vouchers waiting for an invoice, of any branch, with the invoicing window.
const WeighingStep& inboundInvoicingStep();

} // namespace hestova::workflows
