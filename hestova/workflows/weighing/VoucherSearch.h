// The search conditions shared by the weighing lists and the weighing windows' own search.
#pragma once

#include "WeighingStep.h"
#include "data/dataset.h"
#include "odbc/connection.h"

#include <QString>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace hestova::workflows {

// A statement being built with its parameter values.
struct Statement {
    std::string sql;
    zv::odbc::Params params;

    void add(const QString& condition, zv::odbc::Value value);
};

// The voucher search of the list and weighing windows: the condition edtCondition ("凭证号" or the
// step's name condition), the text edtValue (Enter searches) and the search button.
struct SearchControls {
    QComboBox* condition;
    QLineEdit* value;
    QPushButton* button;
};
SearchControls addSearchControls(QWidget* owner, const WeighingStep& step, const char* buttonName);

// "select * from <view> where 分厂=?" for the step's list view and its condition, the branch taken
// as written.
Statement branchStatement(const WeighingStep& step, const QString& branch);
// As branchStatement, but "所有" lists every branch.
Statement listStatement(const WeighingStep& step, const QString& branch);

// The voucher-number or name condition: a number (0 when the text is none) or a part of the name.
// Nothing when either text is empty after trimming.
void addVoucherCondition(Statement& statement, const WeighingStep& step, const QString& condition,
                         const QString& value);
// The clerk's warning when the voucher a search shows (the current row of what it found) may not be
// the one he named: a part of a name, several vouchers or no value. Empty for the one voucher of
// the number or of exactly the name.
QString inexactHitWarning(const WeighingStep& step, const QString& condition, const QString& value,
                          zv::data::Dataset& found);

} // namespace hestova::workflows
