#include "TfmRKJS2.h"

#include "InboundAmounts.h"
#include "InvoiceRequest.h"
#include "SettledVoucherPanel.h"
#include "SettlementRecord.h"
#include "SettlementStep.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "forms/dialogs.h"

#include <QAction>
#include <QLineEdit>

namespace hestova::workflows {
namespace {

// The voucher's amount payable or paid, as the pricing mode reads them, when one is negative (a voucher
// weighed with values it cannot hold); nothing otherwise.
std::optional<QString> negativeAmount(const QString& branch, const QString& number) {
    const bool standard = fmMain->PriceMode == kStandardPriceMode;
    const zv::odbc::ResultSet rows =
        DM->ado.query(standard ? "select 应付款2,实付款2 from v_foodin_rkjs1 where 分厂=? and 凭证号=?"
                               : "select 应付款,实付款 from v_foodin_rkjs1 where 分厂=? and 凭证号=?",
                      voucherKey(branch, number));
    if (rows.rows.empty())
        return std::nullopt;
    const char* names[] = {"应付款", "实付款"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (const auto amount = rows.rows.front().at(i).toDecimal(); amount && amount->isNegative())
            return names[i] + moneyText(*amount) + "元是负数，不能结算！请检查该凭证的水分和单价。";
    return std::nullopt;
}

} // namespace

TfmRKJS2::TfmRKJS2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
    : SettledVoucherWindow(inboundSettlementStep(), opener, voucher, openedFrom) {}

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
    const bool printsVoucher = fmWait->QueryValue("select content from sysvexo where code=1101") == "1";
    const bool finished = confirmVoucher("是否重打结算", [&](const Confirmation& voucher) {
        if (voucher.flowState == "3")
            return settle(voucher, printsVoucher);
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
    if (const auto problem = negativeAmount(branch, voucher.number)) {
        zv::forms::showMessage(this, *problem);
        return false;
    }
    return settleVoucher(voucher.number, [&](const SettlementStatements& settled) {
        if (!printsVoucher)
            return fmWait->PrintInvoice(voucher.number, branch, invoice::IssueInvoice, settled,
                                        voucher.beforeOutput) == 1;
        return fmWait->PrintSettlement(voucher.number, branch, field("edtSGXZ")->text(), UnloadRate, [&] {
            voucher.beforeOutput();
            settled();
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
    const zv::odbc::Params key = voucherKey(branch, voucher.number);
    return fmWait->PrintInvoice(
               voucher.number, branch, invoice::IssueInvoice,
               [&] {
                   DM->ado.exec("update foodin set 是否重打结算='是' where 分厂=? and 凭证号=? and "
                                "是否重打结算='批准'",
                                key);
               },
               voucher.beforeOutput) == 1;
}

} // namespace hestova::workflows
