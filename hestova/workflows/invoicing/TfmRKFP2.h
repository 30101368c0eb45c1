#pragma once

#include "InvoiceRequest.h"
#include "SettledVoucherWindow.h"

namespace hestova::workflows {

// "入库开票": one voucher waiting for its invoice. The confirmation invoices it by the route of ini
// [登录] 开发票 ("1" the printed invoice through the invoice control, otherwise the electronic
// invoice); a voucher still at flow state 3 is settled in the same transaction (flow state 4,
// stamps, upload mark, seal). A failed invoice changes nothing. The window stays for the next voucher.
class TfmRKFP2 final : public SettledVoucherWindow {
    Q_OBJECT

public:
    TfmRKFP2(QWidget* opener, const VoucherKey& voucher, int openedFrom);

    void ShowVoucher(const QString& voucherNumber, const QString& branch);
    void ExplainCalculation();
    void actConfirmExecute() override;

protected:
    void showAndExplain() override;

private:
    // Issues the invoice of the route; `along` is stored with its record.
    bool issueInvoice(const Confirmation& voucher, const invoice::InvoiceAlong& along);
};

} // namespace hestova::workflows
