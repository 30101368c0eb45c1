/*
 * Edits which control codes each module offers, stored in 模块控制表. Three datasets share the DM->ado
 * connection: qrMod lists active modules, qrCon all control codes, and qrModCon the controls of
 * the module under qrMod's cursor. An afterScroll subscription reloads qrModCon each time that
 * cursor moves. Double-clicking a code inserts the module–code pair unless it already exists, and
 * double-clicking one of the module's controls deletes it after a yes/no question. Both edits need
 * the Sys_Mod_Con right at level 2 or above, checked at each double-click.
 */
#include "TfmAuth_Mod_Con.h"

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

using hestova::qv;

namespace {

bool mayEdit() {
    return fmMain->GetModuleRight("Sys_Mod_Con") >= 2;
}

} // namespace

TfmAuth_Mod_Con::TfmAuth_Mod_Con(QWidget* owner)
    : QDialog(owner), qrMod(DM->ado), qrCon(DM->ado), qrModCon(DM->ado) {
    setObjectName("fmAuth_Mod_Con");
    setWindowTitle("模块控制信息");
    hestova::addHelpActions(this, "auth");
    // Only active modules, sorted by group and then by order, so a group's modules sit together in
    // DBGrid1.
    qrMod.setSql("select * from 模块表 where 是否激活='1' order by 模块父名,排序");
    qrCon.setSql("select * from 控制编码表");
    // qrModCon is filled from a join, so this names the one table, and the key pair 模块名 and 控制编码,
    // that its row changes go to.
    qrModCon.setUpdateTable("模块控制表", {"模块名", "控制编码"});
    DBGrid1 =
        hestova::makeGrid(this, "DBGrid1", qrMod, {{"模块父名", ""}, {"模块名", ""}, {"模块中文名", ""}});
    DBGrid2 = hestova::makeGrid(this, "DBGrid2", qrCon, {{"控制编码", ""}, {"控制名", ""}});
    DBGrid3 = hestova::makeGrid(this, "DBGrid3", qrModCon,
                                {{"模块名", ""}, {"模块中文名", ""}, {"控制编码", ""}, {"控制名", ""}});
    connect(DBGrid2, &QTableView::doubleClicked, this, &TfmAuth_Mod_Con::DBGrid2DblClick);
    connect(DBGrid3, &QTableView::doubleClicked, this, &TfmAuth_Mod_Con::DBGrid3DblClick);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("模块", this), 0, 0);
    layout->addWidget(new QLabel("控制编码（双击添加）", this), 0, 1);
    layout->addWidget(DBGrid1, 1, 0);
    layout->addWidget(DBGrid2, 1, 1);
    layout->addWidget(new QLabel("模块的控制（双击删除）", this), 2, 0);
    layout->addWidget(DBGrid3, 3, 0, 1, 2);

    // Kept in subscriptions_ so the connection lasts as long as the dialog.
    subscriptions_.push_back(qrMod.afterScroll.connect([this] { openModuleControls(); }));
}

TfmAuth_Mod_Con::~TfmAuth_Mod_Con() = default;

void TfmAuth_Mod_Con::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void TfmAuth_Mod_Con::FormShow() {
    // Closing first makes a second show re-read both tables instead of keeping the rows of the
    // last one.
    qrMod.close();
    qrCon.close();
    qrMod.open();
    qrCon.open();
}

void TfmAuth_Mod_Con::openModuleControls() {
    // The left joins keep a 模块控制表 row even when its module or code has no row in 模块表 or 控制编码表; the
    // names then come back null. The tests read 控制名 '执行' for the code exec this way.
    qrModCon.open(
        "select mc.模块名, m.模块中文名, mc.控制编码, c.控制名 from 模块控制表 mc "
        "left join 模块表 m on m.模块名 = mc.模块名 left join 控制编码表 c on c.控制编码 = mc.控制编码 "
        "where mc.模块名 = ? order by mc.控制编码",
        {hestova::currentText(qrMod, "模块名").toStdString()});
}

void TfmAuth_Mod_Con::DBGrid2DblClick() {
    zv::forms::guard(this, [this] {
        // A negative recNo means there is no current row, as in an empty list, so nothing is
        // inserted.
        if (!mayEdit() || qrMod.recNo() < 0 || qrCon.recNo() < 0)
            return;
        const QString module = hestova::currentText(qrMod, "模块名");
        const QString code = hestova::currentText(qrCon, "控制编码");
        // False means the select found the pair, e.g. read already on Base_XT, and no row was
        // inserted.
        if (!zv::odbc::insertUnlessPresent(
                DM->ado, "select 控制编码 from 模块控制表 where 模块名=? and 控制编码=?",
                "insert into 模块控制表(模块名,控制编码) values(?,?)", {qv(module), qv(code)})) {
            zv::forms::showMessage(this, "已经有该条记录！");
            return;
        }
        // Reopened so the new pair shows in DBGrid3.
        openModuleControls();
    });
}

void TfmAuth_Mod_Con::DBGrid3DblClick() {
    zv::forms::guard(this, [this] {
        if (!mayEdit() || qrModCon.recNo() < 0)
            return;
        // IDNO leaves the row in place.
        if (zv::forms::messageBox(this, "确信要删除该条数据？", "警告",
                                  zv::forms::MB_YESNO | zv::forms::MB_ICONERROR) == zv::forms::IDNO)
            return;
        zv::data::removeCurrentRow(qrModCon);
    });
}
