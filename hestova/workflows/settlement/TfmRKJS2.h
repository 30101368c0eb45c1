#pragma once

#include "WindowOpener.h"
#include "data/dataset.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace hestova::workflows {

class SettledVoucherPanel;

// "入库结算": one weighed voucher with its amounts and explanation. The confirmation stamps the
// settlement, prints the settlement voucher (system parameter 1101 "1") or issues the purchase
// invoice, and stores flow state 4, the upload mark and the seal in one transaction; a failed print
// or invoice leaves the voucher as it was. A settled voucher with an approved settlement reprint
// is only printed again.
class TfmRKJS2 final : public QDialog {
    Q_OBJECT

public:
    TfmRKJS2(QWidget* opener, const VoucherKey& voucher, int openedFrom);

    QString VoucherNo;
    QString VoucherBranch;
    // 1 opened by the tare weighing, 2 by the list.
    const int OpenedFrom;
    // The unloading-fee rate as last explained.
    QString UnloadRate;

    void ShowRecord(const QString& voucherNumber, const QString& branch);
    void ShowSettlementText();
    void btnfindClick();
    void actPZLookExecute();
    void actConfirmExecute();

    QLineEdit* field(const char* control) const;

    SettledVoucherPanel* panel;
    QComboBox* edtCorp2;
    QComboBox* edtCondition;
    QLineEdit* edtValue;
    QPushButton* btnfind;
    QPushButton* btnPZLook;
    QPushButton* btnConfirm;
    QAction* actConfirm;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    bool settle(const QString& number, bool printsVoucher);
    bool reprint(const QString& number, bool printsVoucher);

    zv::data::Dataset qr;
    bool shown_ = false;
};

} // namespace hestova::workflows
