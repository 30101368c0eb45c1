/*
 * Edits which conditions belong to each settlement plan. Three datasets share DM->ado: plans and
 * conditions are plain queries, while groups holds the selected plan's AccountGroup rows and is
 * reopened whenever plans scrolls. Double-clicking a condition inserts the plan-condition pair
 * unless it exists; double-clicking a group row deletes it after confirmation. Both need a module
 * right of 2 or more.
 */
#include "TfmAccount_Group.h"

#include "GridHelpers.h"
#include "HelpActions.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "data/row_removal.h"
#include "forms/dialogs.h"
#include "odbc/transaction_retry.h"

#include <QGridLayout>
#include <QLabel>
#include <QTableView>

TfmAccount_Group::TfmAccount_Group(QWidget* owner)
    : QDialog(owner), plans_(DM->ado), conditions_(DM->ado), groups_(DM->ado) {
    setObjectName("TfmAccount_Group");
    setWindowTitle("结算办法管理");
    plans_.setSql("select * from accountplan");
    conditions_.setSql("select accountid,accountname from accountcondition");
    // Changes to groups_ go back to AccountGroup, with rows identified by 编号 and AccountID.
    groups_.setUpdateTable("AccountGroup", {"编号", "AccountID"});

    DBGrid2 =
        hestova::makeGrid(this, "DBGrid2", plans_,
                          {{"编号", ""}, {"结算方案", ""}, {"原粮品名", ""}, {"收购性质", ""}, {"等级", ""}});
    DBGrid1 =
        hestova::makeGrid(this, "DBGrid1", conditions_, {{"accountid", "条件编号"}, {"accountname", "条件"}});
    DBGrid3 = hestova::makeGrid(this, "DBGrid3", groups_, {{"AccountID", "条件编号"}, {"condition", "条件"}});

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("结算方案列表：", this), 0, 0);
    layout->addWidget(DBGrid2, 1, 0);
    layout->addWidget(new QLabel("结算办法列表：", this), 0, 1);
    layout->addWidget(DBGrid1, 1, 1, 3, 1);
    layout->addWidget(new QLabel("该方案具体结算办法：", this), 2, 0);
    layout->addWidget(DBGrid3, 3, 0);
    resize(900, 560);

    connect(DBGrid1, &QTableView::doubleClicked, this, &TfmAccount_Group::DBGrid1DblClick);
    connect(DBGrid3, &QTableView::doubleClicked, this, &TfmAccount_Group::DBGrid3DblClick);
    // Kept in subscriptions_ so the connection's lifetime is tied to the window.
    subscriptions_.push_back(
        plans_.afterScroll.connect([this] { zv::forms::guard(this, [this] { openGroups(); }); }));
    hestova::addHelpActions(this, "base");
}

void TfmAccount_Group::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void TfmAccount_Group::FormShow() {
    // Opening plans_ may already fire afterScroll and open groups_, which the active check below
    // then skips.
    if (!conditions_.active())
        conditions_.open();
    if (!plans_.active())
        plans_.open();
    if (!groups_.active())
        openGroups();
}

void TfmAccount_Group::openGroups() {
    groups_.close();
    groups_.open(
        "select g.编号, g.AccountID, c.accountname as `condition` from AccountGroup g "
        "left join accountcondition c on c.accountid = g.AccountID where g.编号 = ? order by g.AccountID",
        {plans_.recNo() >= 0 ? plans_.fieldByName("编号").value() : zv::data::Value()});
}

bool TfmAccount_Group::mayEdit() {
    // The right is read on each call, so a change of rights applies without reopening the window.
    return fmMain->GetModuleRight("Account_Group") >= 2;
}

void TfmAccount_Group::DBGrid1DblClick() {
    zv::forms::guard(this, [this] {
        if (!mayEdit() || plans_.recNo() < 0 || conditions_.recNo() < 0)
            return;
        const zv::data::Value plan = plans_.fieldByName("编号").value();
        const zv::data::Value condition = conditions_.fieldByName("accountid").value();
        if (!zv::odbc::insertUnlessPresent(
                DM->ado, "select 编号 from AccountGroup where 编号=? and AccountID=?",
                "insert into AccountGroup(编号,AccountID) values(?,?)", {plan, condition})) {
            zv::forms::showMessage(this, "已经有该条记录！");
            return;
        }
        // Reopened to show the new row, then the cursor moves to it by AccountID, unique within
        // the plan by the check above.
        openGroups();
        groups_.locate("AccountID", condition);
    });
}

void TfmAccount_Group::DBGrid3DblClick() {
    zv::forms::guard(this, [this] {
        if (!mayEdit() || groups_.recNo() < 0)
            return;
        if (zv::forms::messageBox(this, "确信要删除该条数据？", "警告",
                                  zv::forms::MB_YESNO | zv::forms::MB_ICONERROR) == zv::forms::IDNO)
            return;
        zv::data::removeCurrentRow(groups_);
    });
}
