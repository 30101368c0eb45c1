/*
 * Runs the settlement window for one inbound voucher: showing it reads the voucher view and system
 * parameter 1101, and the confirmation checks the voucher's flow state, then either settles it
 * through settleVoucher or reprints an approved settlement. Parameter 1101 equal to "1" picks the
 * printed settlement voucher, and any other value picks the invoice. Both paths pass the
 * Confirmation's beforeOutput on, so the lock check runs just before anything is printed or
 * invoiced.
 */
#include "TfmRKJS2.h"

#include "InvoiceRequest.h"
#include "InvoiceSupport.h"
#include "SettledVoucherPanel.h"
#include "SettlementRecord.h"
#include "SettlementStep.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"

#include <QAction>
#include <QLineEdit>

namespace hestova::workflows {
TfmRKJS2::TfmRKJS2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
    : SettledVoucherWindow(inboundSettlementStep(), opener, voucher, openedFrom) {}

// The record must be shown first: ShowSettlementText reads the voucher number control that
// ShowRecord fills and does nothing while it is empty.
void TfmRKJS2::showAndExplain() {
    ShowRecord(VoucherNo, VoucherBranch);
    ShowSettlementText();
}

void TfmRKJS2::ShowRecord(const QString& voucherNumber, const QString& branch) {
    if (voucherNumber.isEmpty())
        return;
    showFrom("v_foodin_rkjs1", voucherNumber, branch);
    const bool printsVoucher = fmWait->QueryValue("select content from sysvexo where code=1101") == "1";
    actConfirm->setText(printsVoucher ? "确认并打印" : "确认并打印发票");
}

void TfmRKJS2::ShowSettlementText() {
    if (field("edtPZH")->text().isEmpty())
        return;
    UnloadRate = field("edtXCBZ")->text();
    explainShown();
}

void TfmRKJS2::actConfirmExecute() {
    // Read again at the press rather than taken from the button text, so the output follows the
    // parameter's value at that moment.
    const bool printsVoucher = fmWait->QueryValue("select content from sysvexo where code=1101") == "1";
    const bool finished = confirmVoucher("是否重打结算", [&](const Confirmation& voucher) {
        if (voucher.flowState == "3")
            return settle(voucher, printsVoucher);
        // A settled voucher is only printed again when its request value is "批准"; any other flow
        // state or value gets kNotWaiting and returns false, so the window stays open.
        if (voucher.flowState == "4" && voucher.value == "批准")
            return reprint(voucher, printsVoucher);
        zv::forms::showMessage(this, kNotWaiting);
        return false;
    });
    if (finished)
        accept();
}

// Prints or invoices, storing the stamps, flow state 4, the upload mark and the seal with the record
// of the print or the invoice.
bool TfmRKJS2::settle(const Confirmation& voucher, bool printsVoucher) {
    const QString branch = fmMain->Branch;
    return settleVoucher(this, voucher.number, [&](const invoice::InvoiceAlong::Settlement& settlement) {
        if (!printsVoucher)
            return fmWait->PrintInvoice(voucher.number, branch, invoice::IssueInvoice, {settlement, false},
                                        voucher.beforeOutput) == 1;
        // beforeOutput and the store run inside the print call, before the paper comes out: a lost
        // lock throws before anything is stored, and storeSettlement throws if the voucher has
        // left flow state 3 meanwhile.
        return fmWait->PrintSettlement(voucher.number, branch, field("edtSGXZ")->text(), UnloadRate, [&] {
            voucher.beforeOutput();
            invoice::storeSettlement(voucherKey(branch, voucher.number), settlement.clerk,
                                     settlement.terminal);
        });
    });
}

// An approved settlement reprint: the voucher or a new invoice, nothing else of the voucher changes
// but the request, which the print uses up.
bool TfmRKJS2::reprint(const Confirmation& voucher, bool printsVoucher) {
    const QString branch = fmMain->Branch;
    if (printsVoucher)
        return fmWait->PrintSettlement(voucher.number, branch, field("edtSGXZ")->text(), UnloadRate,
                                       voucher.beforeOutput);
    return fmWait->PrintInvoice(voucher.number, branch, invoice::IssueInvoice, {std::nullopt, true},
                                voucher.beforeOutput) == 1;
}

} // namespace hestova::workflows
