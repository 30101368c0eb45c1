#pragma once

#include "InvoiceSupport.h"
#include "SettlementStep.h"
#include "WeighingListBase.h"
#include "forms/dialogs.h"

namespace hestova::workflows {

// "入库开票": the vouchers waiting for an invoice (weighed, or settled with the settlement voucher
// only) of the session branch or of any branch (正常, or 复打 with an approved settlement reprint),
// opening the invoicing window for the chosen one.
class TfmRKFP1 final : public WeighingListBase {
    Q_OBJECT

public:
    explicit TfmRKFP1(QWidget* owner) : WeighingListBase(inboundInvoicingStep(), owner) {}

    // 1 once the invoicing window closed: the refresh it causes does not open a single voucher.
    int& ReturnedFromInvoice = SkipAutoOpen;

protected:
    // Vouchers marked by earlier versions are listed with their own state.
    void showEvent(QShowEvent* event) override {
        zv::forms::guard(this, [] { invoice::moveOldMarks(); });
        WeighingListBase::showEvent(event);
    }
};

} // namespace hestova::workflows
