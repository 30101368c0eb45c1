#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <vector>

class QTableView;

// The conditions of each settlement plan: double-clicking a condition adds it to the selected plan,
// double-clicking one of the plan's conditions removes it. Plans and conditions are only shown.
class TfmAccount_Group : public QDialog {
    Q_OBJECT

public:
    explicit TfmAccount_Group(QWidget* owner = nullptr);

    zv::data::Dataset& qrAccount_Plan() { return plans_; }
    zv::data::Dataset& qrAccount_Condition() { return conditions_; }
    zv::data::Dataset& tblAccount_Group() { return groups_; }

    QTableView* DBGrid1; // conditions
    QTableView* DBGrid2; // plans
    QTableView* DBGrid3; // the selected plan's conditions

public slots:
    void FormShow();
    void DBGrid1DblClick();
    void DBGrid3DblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool mayEdit();
    // The selected plan's rows of AccountGroup with the condition's text.
    void openGroups();

    zv::data::Dataset plans_;
    zv::data::Dataset conditions_;
    zv::data::Dataset groups_;
    std::vector<zv::data::Subscription> subscriptions_;
};
