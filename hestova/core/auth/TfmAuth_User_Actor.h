#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <vector>

class QAction;
class QTableView;

// User–role assignment: active users, active roles, and the roles of the chosen user.
class TfmAuth_User_Actor : public QDialog {
    Q_OBJECT

public:
    explicit TfmAuth_User_Actor(QWidget* owner = nullptr);
    ~TfmAuth_User_Actor() override;

    zv::data::Dataset qrUser;
    zv::data::Dataset qrActor;
    zv::data::Dataset qrUserActor;
    QTableView* DBGrid1; // users
    QTableView* DBGrid2; // roles
    QTableView* DBGrid3; // the user's roles
    QAction* actAdd;
    QAction* actDel;

public slots:
    void FormShow();
    void actAddExecute();
    void actDelExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool mayEdit();
    void openUserRoles();

    std::vector<zv::data::Subscription> subscriptions_;
};
