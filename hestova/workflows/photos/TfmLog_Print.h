#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QTableView;

namespace hestova::workflows {

// "打印记录": every print and invoice of one inbound voucher of one branch, as foodin_verify records
// them. Opened by name with VoucherNo and Branch set; lives while it is shown.
class TfmLog_Print final : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString VoucherNo MEMBER VoucherNo)
    Q_PROPERTY(QString Branch MEMBER Branch)

public:
    explicit TfmLog_Print(QWidget* owner);

    QString VoucherNo;
    QString Branch;

    zv::data::Dataset qrLog_Print;
    QTableView* DBGrid1;
    QPushButton* bbnOK;

    // Lists the voucher's records when VoucherNo is set.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace hestova::workflows
