#pragma once

#include "SettledVoucherWindow.h"

namespace hestova::workflows {

// "入库结算": one weighed voucher with its amounts and explanation. The confirmation prints the
// settlement voucher (system parameter 1101 "1") or issues the purchase invoice; the settlement
// stamps, flow state 4, the upload mark and the seal are stored in the transaction that records the
// print or the invoice, a settlement voucher being stored before it goes to the printer. A failed
// invoice leaves the voucher as it was; a settlement voucher that fails to print leaves the
// settlement stored and is offered again at once, until it prints or the clerk gives up and leaves
// it to a settlement reprint request. A settled voucher with an approved settlement reprint is only
// printed again.
class TfmRKJS2 final : public SettledVoucherWindow {
    Q_OBJECT

public:
    TfmRKJS2(QWidget* opener, const VoucherKey& voucher, int openedFrom);

    // The unloading-fee rate as last explained.
    QString UnloadRate;

    void ShowRecord(const QString& voucherNumber, const QString& branch);
    void ShowSettlementText();
    void actConfirmExecute() override;

protected:
    void showAndExplain() override;

private:
    bool settle(const Confirmation& voucher, bool printsVoucher);
    bool reprint(const Confirmation& voucher, bool printsVoucher);
};

} // namespace hestova::workflows
