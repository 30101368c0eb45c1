// The window of one weighed voucher as the settlement clerk works on it: the voucher's panel, its
// own search among the step's vouchers, 查看凭证 and the confirmation the subclass carries out.
#pragma once

#include "WeighingStep.h"
#include "WindowOpener.h"
#include "data/dataset.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace hestova::workflows {

class SettledVoucherPanel;

class SettledVoucherWindow : public QDialog {
    Q_OBJECT

public:
    QString VoucherNo;
    QString VoucherBranch;
    // 1 opened by the tare weighing, 2 by the step's list (which it refreshes when it closes).
    const int OpenedFrom;

    void btnfindClick();
    void actPZLookExecute();
    virtual void actConfirmExecute() = 0;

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
    SettledVoucherWindow(const WeighingStep& step, QWidget* opener, const VoucherKey& voucher,
                         int openedFrom);

    void showEvent(QShowEvent* event) override;
    // Shows the voucher of the number and branch from the view; nothing for an empty number.
    void showFrom(const char* view, const QString& voucherNumber, const QString& branch);
    // The explanation of the shown voucher; nothing without one.
    void explainShown();
    // Shows and explains the voucher as the window's own show and search do.
    virtual void showAndExplain() = 0;
    // The voucher as a confirmation finds it: its number, 流程号 and the value of the column asked
    // for. beforeOutput runs just before it is printed or invoiced.
    struct Confirmation {
        QString number;
        QString flowState;
        QString value;
        std::function<void()> beforeOutput;
    };
    // The confirmation's frame: the session branch must be the voucher's; the confirmation is
    // disabled, the voucher locked against other terminals, and carryOut given the voucher. A lock
    // lost with the connection before the output stops it with a message. When carryOut succeeds
    // the search value is cleared for the next voucher and true returned.
    bool confirmVoucher(const char* column, const std::function<bool(const Confirmation&)>& carryOut);

private:
    void FormShow();

    const WeighingStep& step_;
    zv::data::Dataset qr;
    bool shown_ = false;
};

} // namespace hestova::workflows
