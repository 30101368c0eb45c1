// The weighed voucher as the settlement clerk sees it: its fields, weights, deductions and money as
// the database's views work them out (money by the pricing mode), the explanation of the formulas
// and the voucher's print history. The settlement and the invoicing window show it alike.
#pragma once

#include "data/dataset.h"

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace hestova::workflows {

class SettledVoucherPanel : public QWidget {
    Q_OBJECT

public:
    explicit SettledVoucherPanel(QWidget* owner);

    // Fills the fields from the current row of a view on v_foodin (all empty without a row) and
    // lists the voucher's print history; the explanation of the voucher shown before goes.
    void showVoucher(zv::data::Dataset& row);
    // Empties the fields, the explanation and the print history.
    void clear();
    // The explanation of the amounts from the shown fields; nothing without a voucher.
    void explain();
    // The explanation's lines for the shown fields.
    QStringList explanation() const;

    QLineEdit* field(const char* control) const;

    QPlainTextEdit* cxMemo;
    QPlainTextEdit* memoZJchar;

private:
    void showPrintHistory(const QString& branch, const QString& number);
    QString text(const char* control) const;
};

} // namespace hestova::workflows
