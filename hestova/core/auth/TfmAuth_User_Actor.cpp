/*
 * Assigns roles to users through 用户角色表. qrUser and qrActor list active users and roles, and an
 * afterScroll subscription on qrUser reloads qrUserActor with the current user's roles. Adding and
 * deleting run through two actions that the buttons and the double-clicks on DBGrid2 and DBGrid3
 * trigger. mayEdit both checks the Sys_User_Actor right at level 2 or above and enables or
 * disables those actions, so FormShow calls it to set the buttons. Adding skips an existing pair,
 * and deleting asks first and keeps role 101 of the built-in user.
 */
#include "TfmAuth_User_Actor.h"

#include "GridHelpers.h"
#include "HelpActions.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmAuth_User.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "data/row_removal.h"
#include "forms/dialogs.h"
#include "odbc/transaction_retry.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using hestova::qv;

TfmAuth_User_Actor::TfmAuth_User_Actor(QWidget* owner)
    : QDialog(owner), qrUser(DM->ado), qrActor(DM->ado), qrUserActor(DM->ado) {
    setObjectName("fmAuth_User_Actor");
    setWindowTitle("用户角色分配管理");
    hestova::addHelpActions(this, "auth");
    qrUser.setSql("select * from 用户表 where 是否激活='1'");
    qrActor.setSql("select * from 角色表 where 是否激活='1'");
    qrUserActor.setUpdateTable("用户角色表", {"登录名", "角色名"});
    DBGrid1 = hestova::makeGrid(this, "DBGrid1", qrUser, {{"登录名", "用户名"}, {"姓名", ""}});
    DBGrid2 = hestova::makeGrid(this, "DBGrid2", qrActor, {{"角色名", ""}, {"角色描述", ""}});
    DBGrid3 = hestova::makeGrid(this, "DBGrid3", qrUserActor,
                                {{"登录名", "用户名"}, {"姓名", ""}, {"角色名", ""}, {"角色描述", ""}});

    actAdd = new QAction("添加", this);
    actAdd->setObjectName("actAdd");
    actDel = new QAction("删除", this);
    actDel->setObjectName("actDel");
    auto* add = new QPushButton("添加", this);
    auto* del = new QPushButton("删除", this);
    auto* exit = new QPushButton("关闭", this);
    exit->setObjectName("btnExit");
    // Buttons and double-clicks only trigger the actions, so every path passes through the same
    // checks.
    connect(add, &QPushButton::clicked, actAdd, &QAction::trigger);
    connect(del, &QPushButton::clicked, actDel, &QAction::trigger);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    connect(actAdd, &QAction::triggered, this, &TfmAuth_User_Actor::actAddExecute);
    connect(actDel, &QAction::triggered, this, &TfmAuth_User_Actor::actDelExecute);
    connect(DBGrid2, &QTableView::doubleClicked, actAdd, &QAction::trigger);
    connect(DBGrid3, &QTableView::doubleClicked, actDel, &QAction::trigger);
    // Each button copies its action's enabled state whenever the action changes, so disabling an
    // action also greys its button.
    connect(actAdd, &QAction::changed, add, [add, this] { add->setEnabled(actAdd->isEnabled()); });
    connect(actDel, &QAction::changed, del, [del, this] { del->setEnabled(actDel->isEnabled()); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("用户", this), 0, 0);
    layout->addWidget(new QLabel("角色", this), 0, 1);
    layout->addWidget(DBGrid1, 1, 0);
    layout->addWidget(DBGrid2, 1, 1);
    layout->addWidget(new QLabel("用户的角色", this), 2, 0);
    layout->addWidget(DBGrid3, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {add, del, exit})
        buttons->addWidget(b);
    layout->addLayout(buttons, 4, 0, 1, 2);

    // Kept in subscriptions_ so the connection lasts as long as the dialog.
    subscriptions_.push_back(qrUser.afterScroll.connect([this] { openUserRoles(); }));
}

TfmAuth_User_Actor::~TfmAuth_User_Actor() = default;

void TfmAuth_User_Actor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

// Sets the actions as well as returning the answer, so every add or delete attempt also refreshes
// the buttons.
bool TfmAuth_User_Actor::mayEdit() {
    const bool allowed = fmMain->GetModuleRight("Sys_User_Actor") >= 2;
    actAdd->setEnabled(allowed);
    actDel->setEnabled(allowed);
    return allowed;
}

void TfmAuth_User_Actor::FormShow() {
    qrUser.close();
    qrActor.close();
    qrUser.open();
    qrActor.open();
    mayEdit();
}

void TfmAuth_User_Actor::openUserRoles() {
    // The left joins keep an assignment whose user or role has no row, showing null names for it.
    qrUserActor.open("select ua.登录名, u.姓名, ua.角色名, r.角色描述 from 用户角色表 ua "
                     "left join 用户表 u on u.登录名 = ua.登录名 left join 角色表 r on r.角色名 = ua.角色名 "
                     "where ua.登录名 = ? order by ua.角色名",
                     {hestova::currentText(qrUser, "登录名").toStdString()});
}

void TfmAuth_User_Actor::actAddExecute() {
    zv::forms::guard(this, [this] {
        // A negative recNo means the list has no current row; then nothing is added.
        if (!mayEdit() || qrUser.recNo() < 0 || qrActor.recNo() < 0)
            return;
        const QString user = hestova::currentText(qrUser, "登录名");
        const QString role = hestova::currentText(qrActor, "角色名");
        // False when the pair already exists, e.g. zhang with role 201 in the tests.
        if (!zv::odbc::insertUnlessPresent(
                DM->ado, "select 角色名 from 用户角色表 where 登录名=? and 角色名=?",
                "insert into 用户角色表(登录名,角色名) values(?,?)", {qv(user), qv(role)})) {
            zv::forms::showMessage(this, "已经有该条记录！");
            return;
        }
        openUserRoles();
    });
}

void TfmAuth_User_Actor::actDelExecute() {
    zv::forms::guard(this, [this] {
        if (!mayEdit() || qrUserActor.recNo() < 0)
            return;
        // Checks the row in qrUserActor, so only the built-in user's role 101 is protected, and
        // does so before the question, so none is asked.
        if (hestova::currentText(qrUserActor, "登录名") == hestova::kBuiltInUser &&
            hestova::currentText(qrUserActor, "角色名") == "101") {
            zv::forms::showMessage(this, "11用户的管理员权限不能被删除。");
            return;
        }
        if (zv::forms::messageBox(this, "确信要删除该条数据？", "警告",
                                  zv::forms::MB_YESNO | zv::forms::MB_ICONERROR) == zv::forms::IDNO)
            return;
        zv::data::removeCurrentRow(qrUserActor);
    });
}
