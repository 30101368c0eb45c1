/*
 * Runs the invoicing window of one voucher: the voucher is read from v_foodin and its calculation
 * explained. 确认 picks the step by flow state: state 3 is settled, with the invoice issued inside
 * the settlement callback; state 4 with 开票状态 1 is invoiced alone; anything else is told
 * kNotWaiting. The invoicing route then follows the ini key [登录] 开发票.
 */
#include "TfmRKFP2.h"

#include "InvoiceRequest.h"
#include "SettlementRecord.h"
#include "SettlementStep.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"

#include <QLineEdit>

namespace hestova::workflows {

TfmRKFP2::TfmRKFP2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
    : SettledVoucherWindow(inboundInvoicingStep(), opener, voucher, openedFrom) {}

void TfmRKFP2::showAndExplain() {
    ShowVoucher(VoucherNo, VoucherBranch);
    ExplainCalculation();
}

void TfmRKFP2::ShowVoucher(const QString& voucherNumber, const QString& branch) {
    showFrom("v_foodin", voucherNumber, branch);
}

void TfmRKFP2::ExplainCalculation() {
    explainShown();
}

void TfmRKFP2::actConfirmExecute() {
    confirmVoucher("开票状态", [&](const Confirmation& voucher) {
        if (voucher.flowState == "3")
            return settleVoucher(this, voucher.number,
                                 [&](const invoice::InvoiceAlong::Settlement& settlement) {
                                     // The settlement travels with the invoice; false is passed as
                                     // the second field.
                                     return issueInvoice(voucher, {settlement, false});
                                 });
        if (voucher.flowState == "4" && voucher.value == "1")
            return issueInvoice(voucher, {});
        zv::forms::showMessage(this, kNotWaiting);
        return false;
    });
}

bool TfmRKFP2::issueInvoice(const Confirmation& voucher, const invoice::InvoiceAlong& along) {
    // Only "1" prints through the invoice control, counted as done when PrintInvoice returns 1.
    // Any other value, including the default "0", issues the electronic invoice.
    if (fmWait->IniReadString("登录", "开发票", "0") == "1")
        return fmWait->PrintInvoice(voucher.number, fmMain->Branch, invoice::IssueInvoice, along,
                                    voucher.beforeOutput) == 1;
    return fmWait->IssueElectronicInvoice(voucher.number, along, voucher.beforeOutput);
}

} // namespace hestova::workflows
