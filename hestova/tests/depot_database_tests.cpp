// The program on a depot's own database (branch 东风粮库), as the depot provisioned it: the shared
// tables, columns and views only, the money worked out in the views, the rights in a storage of the
// depot's own behind v_user_mod and v_actor_mod.
#include "DateBox.h"
#include "HestovaEnvironment.h"
#include "ProgramWindows.h"
#include "TfmAuth_Actor.h"
#include "TfmAuth_Mod_Con.h"
#include "TfmAuth_User_Actor.h"
#include "TfmLog_Print.h"
#include "TfmMain.h"
#include "TfmPZ1.h"
#include "TfmPZ2.h"
#include "TfmRKJS2.h"
#include "WindowOpener.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

using hestova::testing::HestovaEnvironment;
using zv::forms::IDYES;

constexpr const char* kBranch = "东风粮库";

bool locate(zv::data::Dataset& dataset, const char* field, const char* value) {
    return dataset.locate(field, zv::odbc::Value(value));
}

class DepotDatabase : public testing::Test {
protected:
    DepotDatabase() {
        hestova::registerProgramWindows();
        env.printIntoPdfFolder();
        env.writeIni("登录", "分厂", kBranch);
        EXPECT_TRUE(env.login("11", "depot123"));
        env.main->Branch = kBranch;
    }

    std::string value(const std::string& sql) { return env.admin.queryText(sql); }

    // The depot adds the administration modules and gives its administrators (role 101) every control.
    void addAdministrationModules() {
        env.admin.exec(
            "insert into 模块表 values (9,'Sys_Actor','角色','dxBarAuth_User','权限信息',2,null,'1'),"
            "(10,'Sys_User_Actor','用户角色','dxBarAuth_User','权限信息',3,null,'1'),"
            "(11,'Sys_Mod_Con','模块控制','dxBarAuth_Mod','权限信息',4,null,'1')");
        env.admin.exec("insert into 角色模块权 select 1, m.编号, c.控制编码, '1' from 模块表 m, 控制编码表 c "
                       "where m.编号 >= 9");
    }

    HestovaEnvironment env{HestovaEnvironment::Schema::Depot};
    zv::forms::testing::ScriptedDialogs dialogs;
};

// The settlement shows and checks the amounts of the settlement view and settles the voucher.
TEST_F(DepotDatabase, SettlementReadsTheAmountsOfTheView) {
    const std::pair<const char*, const char*> modes[] = {{"标准单价", "41,153.20"},
                                                         {"实际单价", "39,800.00"}};
    for (const auto& [mode, payable] : modes) {
        SCOPED_TRACE(mode);
        env.main->PriceMode = mode;
        hestova::workflows::TfmRKJS2 window(env.main.get(), hestova::VoucherKey{kBranch, 3},
                                            hestova::OpenedFromList);
        window.show();
        EXPECT_EQ(window.field("edtJZ")->text(), "19,900");
        EXPECT_EQ(window.field("edtYFK")->text(), payable);
        if (mode == std::string("实际单价"))
            window.btnConfirm->click();
    }
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(
        value("select concat(流程号,'/',开票状态,'/',结算员) from foodin where 分厂='东风粮库' and 凭证号=3"),
        "4/1/库主任");
    EXPECT_EQ(value("select group_concat(类型) from foodin_verify where 分厂='东风粮库' and 凭证号=3 and "
                    "类型 like '结算%'"),
              "结算");
}

// The inbound browser and the voucher detail read the voucher columns of the views in either pricing
// mode (纯重 worked out of the views' 净重 and 水扣量2).
TEST_F(DepotDatabase, BrowserAndDetailReadTheVoucherColumnsOfTheViews) {
    for (const char* mode : {"标准单价", "实际单价"}) {
        SCOPED_TRACE(mode);
        env.main->PriceMode = mode;
        hestova::workflows::TfmPZ1 browser(env.main.get());
        browser.show();
        browser.edtStart->setDate(QDate(2026, 12, 9));
        browser.edtEnd->setDate(QDate(2026, 12, 11));
        browser.edtEndTime->setTime(QTime(23, 0));
        browser.actFindExecute();
        EXPECT_EQ(browser.qrPZ().recordCount(), 5);

        hestova::workflows::TfmPZ2 detail(env.main.get());
        detail.setProperty("VoucherNo", "3");
        detail.setProperty("Branch", kBranch);
        detail.show();
        EXPECT_EQ(detail.shown("姓名"), "张三");
    }
    EXPECT_EQ(dialogs.pending(), 0u);
}

// The print log lists the voucher's prints of its branch in the order they were made.
TEST_F(DepotDatabase, PrintLogListsThePrintsInTheirOrder) {
    env.admin.exec("insert into foodin_verify(分厂,凭证号,类型,打印人,打印时间) values "
                   "('东风粮库',4,'结算复打','zhangjs','2026-12-10 10:50:00'),"
                   "('榆树分库',4,'凭证质检','sun','2026-12-09 10:00:00')");
    QStringList rows;
    dialogs.expectModal("TfmLog_Print", [&](QDialog& shown) {
        const QAbstractItemModel* model =
            static_cast<hestova::workflows::TfmLog_Print&>(shown).DBGrid1->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 1).data().toString();
        return int(QDialog::Accepted);
    });
    hestova::openWindowClass("TfmLog_Print", "打印记录", nullptr, {{"VoucherNo", "4"}, {"Branch", kBranch}});
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(rows.join(',').toStdString(), "凭证质检,凭证重检,凭证空检,结算复打,结算");
}

// A role is renamed unless the name is taken by a role, an assignment or the rights; it keeps its rights.
TEST_F(DepotDatabase, RoleRenameChecksTheNameAgainstTheSharedTables) {
    env.writeIni("登录", "角色编辑", "1");
    addAdministrationModules();
    TfmAuth_Actor w;
    w.FormShow();
    ASSERT_TRUE(locate(w.dataset(), "角色名", "102"));
    w.btnUpdate->click();
    w.dataset().fieldByName("角色名").setText("101");
    dialogs.expectMessage("角色名“101”已被使用，不能改用此名称！");
    w.btnSave->click();
    w.dataset().fieldByName("角色名").setText("105");
    w.btnSave->click();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(value("select group_concat(角色名 order by 编号) from 角色表"), "101,105,103,104");
    EXPECT_EQ(
        value("select count(*) from v_actor_mod where 角色名='105' and 模块中文名='质检录入' and 权限='1'"),
        "2");
}

// Assignments and module controls, which the depot numbers as it likes (new rows without a number), are
// added and removed by their names.
TEST_F(DepotDatabase, AssignmentsAndModuleControlsAreKeptByTheirNames) {
    addAdministrationModules();
    TfmAuth_User_Actor roles;
    roles.FormShow();
    ASSERT_TRUE(locate(roles.qrUser, "登录名", "lihy"));
    ASSERT_TRUE(locate(roles.qrActor, "角色名", "103"));
    roles.actAdd->trigger();
    EXPECT_EQ(roles.qrUserActor.recordCount(), 2);
    ASSERT_TRUE(locate(roles.qrUserActor, "角色名", "103"));
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    roles.actDel->trigger();
    EXPECT_EQ(value("select group_concat(角色名) from 用户角色表 where 登录名='lihy'"), "102");

    env.admin.exec("delete from 模块控制表 where 模块名='RKJS' and 控制编码='exec'");
    TfmAuth_Mod_Con controls;
    controls.FormShow();
    ASSERT_TRUE(locate(controls.qrMod, "模块名", "RKJS"));
    ASSERT_TRUE(locate(controls.qrCon, "控制编码", "exec"));
    controls.DBGrid2DblClick();
    ASSERT_TRUE(locate(controls.qrModCon, "控制编码", "exec"));
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    controls.DBGrid3DblClick();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(value("select group_concat(控制编码 order by 控制编码) from 模块控制表 where 模块名='RKJS'"),
              "edit,excel,read");
}

} // namespace
