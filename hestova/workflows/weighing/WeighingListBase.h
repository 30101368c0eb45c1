#pragma once

#include "WeighingStep.h"
#include "data/dataset.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace hestova::workflows {

// The list window of a weighing step: the branch's vouchers waiting for the step, found by type
// (正常 first weighing, 复称 approved re-weigh), voucher number or name, or the ID card on the reader;
// a search that finds exactly one voucher opens the weighing window at once (before a settlement or an
// invoice telling which, when the clerk did not name it exactly) unless SkipAutoOpen holds it back once.
class WeighingListBase : public QDialog {
    Q_OBJECT

public:
    WeighingListBase(const WeighingStep& step, QWidget* owner);

    // 1: the next search that finds exactly one voucher does not open it (and clears this).
    int SkipAutoOpen = 0;

    void actFormShowExecute();
    void actFindExecute();
    // Opens the weighing window on the current row (the list's 重检 / 空检 and a double-click).
    void openWeighing();
    // The refresh a weighing window asks for: a search that does not open a window.
    void refreshFromWeighing();

    const WeighingStep& step() const { return step_; }
    zv::data::Dataset& vouchers() { return vouchers_; }

    QComboBox* edtCorp;
    QComboBox* edtLX;
    QComboBox* edtCondition;
    QLineEdit* edtValue;
    QTableView* dbgrid1;
    QPushButton* btnFind;
    QPushButton* btnOpen;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString idCardNumber();
    void addTypeFilter(QString& condition) const;
    // The list search; a single voucher found opens its weighing window when `mayOpen`.
    void search(bool mayOpen);
    void load(const QString& sql, const zv::odbc::Params& params);

    const WeighingStep& step_;
    zv::data::Dataset vouchers_;
    bool shown_ = false;
};

} // namespace hestova::workflows
