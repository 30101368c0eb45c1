#pragma once

#include "SettledVoucherWindow.h"

namespace hestova::workflows {

// "入库结算": one weighed voucher with its amounts and explanation. The confirmation stamps the
// settlement, prints the settlement voucher (system parameter 1101 "1") or issues the purchase
// invoice, and stores flow state 4, the upload mark and the seal in one transaction; a failed print
// or invoice leaves the voucher as it was. A settled voucher with an approved settlement reprint
// is only printed again.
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
    bool settle(const QString& number, bool printsVoucher);
    bool reprint(const QString& number, bool printsVoucher);
};

} // namespace hestova::workflows
