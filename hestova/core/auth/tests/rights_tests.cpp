/*
 * Tests for module rights in the main window: GetModuleRight turns the codes granted to the login
 * name's roles into a level for one module, HideForbiddenModules hides the ribbon actions and bars
 * of modules the user may not use, and the administration windows are registered and opened from
 * the ribbon. All tests share the AuthTest fixture's env (admin connection and main window) and
 * its grant, loginAs and dialogs helpers. Rows are seeded through env.admin before the main window
 * reads them, so each test runs its inserts, grants and login before the call it checks.
 */
#include "AuthFixture.h"
#include "AuthWindows.h"
#include "Ribbon.h"
#include "RibbonActions.h"
#include "TfmMain.h"
#include "WindowOpener.h"

#include <QAction>
#include <QSet>

namespace {

// Converts a string_view, such as a ribbon entry name, to QString with an explicit length, so a
// view without a terminating null is read exactly.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using Rights = AuthTest;

// When a role holds several codes, the first one found in the order excel, exec, edit, read sets
// the level. For example, {exec, excel} gives 2 because excel is checked before exec, and {read,
// exec} gives 3.
TEST_F(Rights, LevelFollowsTheFirstCodeFoundInTheOrderExcelExecEditRead) {
    // Adds the control code 'execute' and attaches it to Base_XT, so the case {"execute"} can
    // expect level 3, the same as exec.
    env.admin.exec("insert into 控制编码表(控制编码,控制名,排序) values('execute','运行',5)");
    env.admin.exec("insert into 模块控制表(模块名,控制编码) values('Base_XT','execute')");
    struct Case {
        QStringList codes;
        int level;
    };
    const Case cases[] = {
        {{"excel"}, 2},        {{"exec"}, 3},          {{"edit"}, 2},         {{"read"}, 1},    {{}, 0},
        {{"read", "edit"}, 2}, {{"exec", "excel"}, 2}, {{"read", "exec"}, 3}, {{"execute"}, 3},
    };
    env.connect();
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a new role and user (R1/u1, R2/u2, ...), so grants from earlier cases
        // never add to the level being checked.
        const QString role = QString("R%1").arg(++n);
        const QString user = QString("u%1").arg(n);
        env.addUser(user, user, "pw", {role});
        grant(role, "Base_XT", c.codes);
        grant(role, "Base_DJ", {"edit"}); // another module's rights do not count
        // Setting LoginName directly, without logging in again, switches the user whose roles the
        // next call reads.
        env.main->LoginName = user;
        EXPECT_EQ(env.main->GetModuleRight("Base_XT"), c.level) << c.codes.join(",").toStdString();
    }
}

// Role 303 grants exec, so the level is 3. Deactivating 303 through 是否激活='0' leaves edit from 302,
// giving 2, and deactivating 302 leaves read, giving 1. The level is therefore read again from the
// tables on each call.
TEST_F(Rights, LevelCombinesTheUsersActiveRolesOnly) {
    env.addUser("li", "李四", "pw", {"301", "302", "303"});
    grant("301", "Sys_vexo", {"read"});
    grant("302", "Sys_vexo", {"edit"});
    grant("303", "Sys_vexo", {"exec"});
    loginAs("li", "pw");
    EXPECT_EQ(env.main->GetModuleRight("Sys_vexo"), 3);
    env.admin.exec("update 角色表 set 是否激活='0' where 角色名='303'");
    EXPECT_EQ(env.main->GetModuleRight("Sys_vexo"), 2);
    env.admin.exec("update 角色表 set 是否激活='0' where 角色名='302'");
    EXPECT_EQ(env.main->GetModuleRight("Sys_vexo"), 1);
    EXPECT_EQ(env.main->GetModuleRight("Luru"), 0);
    EXPECT_EQ(env.main->GetModuleRight("No'Such"), 0); // names pass as values
}

TEST_F(Rights, ALimitedUserSeesOnlyThePermittedActionsAndBars) {
    grant("201", "Luru", {"edit"});
    grant("201", "Sys_vexo", {"read"});
    grant("201", "Out_ReportInOut", {"read"}); // opened by actOut_Report
    grant("201", "Base_XT", {});               // no code with 权限 '1': hidden
    loginAs("zhang", "secret");
    env.main->HideForbiddenModules();

    // The action names are lowercased and their first three characters, "act", are dropped; what
    // remains is looked up among the lowercased module names, e.g. "actLuru" becomes "luru".
    QSet<QString> modules;
    for (const auto& row : env.admin.query("select lower(模块名) from 模块表").rows)
        modules.insert(QString::fromStdString(row.at(0).toText()));
    const QSet<QString> permitted = {"actluru", "actsys_vexo", "actout_report"};
    for (const auto& entry : hestova::ribbonActions()) {
        const QString name = qs(entry.name).toLower();
        bool governed = modules.contains(name.mid(3));
        // An action also counts as governed when a module alias names it, such as actOut_Report
        // for Out_ReportInOut.
        for (const auto& alias : hestova::moduleAliases())
            governed = governed || qs(alias.action).toLower() == name;
        // An action is expected visible when it is not marked Hidden and it is either governed by
        // no module or in the permitted set.
        const bool expected = !entry.has(hestova::Hidden) && (!governed || permitted.contains(name));
        EXPECT_EQ(env.main->dxRibbon1->action(name)->isVisible(), expected) << entry.name;
    }
    // Under this set of grants, these three bars are expected to stay shown and the five listed
    // below to be hidden.
    EXPECT_FALSE(env.main->dxRibbon1->bar("dxBarRK")->isHidden());
    EXPECT_FALSE(env.main->dxRibbon1->bar("dxBarSys")->isHidden());
    EXPECT_FALSE(env.main->dxRibbon1->bar("dxBarCK_Stat")->isHidden());
    for (const char* bar : {"dxBarBase", "dxBarAuth_User", "dxBarLog", "dxBarWG", "barImportExport"})
        EXPECT_TRUE(env.main->dxRibbon1->bar(bar)->isHidden()) << bar;
}

TEST_F(Rights, UnknownNamesAreReportedOnceAndHidingGoesOn) {
    // Unknown names that come first: the modules and bars read after them are still hidden.
    env.admin.exec("insert into 模块表(编号,模块名,模块中文名,模块描述,模块父名,排序) "
                   "values(-1,'AAGhost','幽灵','AAdxBarGhost','粮食入库',99)");
    // This module has a null 模块描述, so it names no bar. Granting it checks that a permitted module
    // without a bar keeps no bar shown: dxBarSys and dxBarWG are still hidden.
    env.admin.exec("insert into 模块表(模块名,模块中文名,模块描述,模块父名,排序) "
                   "values('AAPermitted','无栏',null,'粮食入库',98)");
    env.admin.exec("insert into 模块控制表(模块名,控制编码) values('AAPermitted','read')");
    grant("201", "AAPermitted", {"read"}); // a permitted module without a bar hides no bar less
    grant("201", "Luru", {"read"});
    loginAs("zhang", "secret");
    // Both unknown names, the action and the bar, are expected in one message; a pending count of
    // zero shows that it was raised once.
    dialogs.expectMessage("actAAGhost\nAAdxBarGhost");
    env.main->HideForbiddenModules();
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(env.main->dxRibbon1->action("actLuRu")->isVisible());
    EXPECT_FALSE(env.main->dxRibbon1->action("actRKZJ")->isVisible());
    EXPECT_FALSE(env.main->dxRibbon1->action("actSys_vexo")->isVisible());
    EXPECT_TRUE(env.main->dxRibbon1->bar("dxBarSys")->isHidden());
    EXPECT_TRUE(env.main->dxRibbon1->bar("dxBarWG")->isHidden());
}

TEST_F(Rights, AdministrationWindowsAreRegisteredAndOpenFromTheRibbon) {
    hestova::registerAuthWindows();
    for (const char* name : {"TfmAuth_User", "TfmAuth_Mod", "TfmAuth_Actor", "TfmAuth_User_Actor",
                             "TfmAuth_Mod_Con", "TfmAuth_Actor_Mod_Con", "TfmAuth_UpdPass"})
        EXPECT_TRUE(hestova::isWindowRegistered(name)) << name;
    loginAs("admin", "adminpw");
    // The modal window is answered with Rejected after its title is checked, so the trigger
    // returns instead of blocking; a pending count of zero then proves that the window opened.
    dialogs.expectModal("fmAuth_User", [](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), "用户");
        return int(QDialog::Rejected);
    });
    env.main->dxRibbon1->action("actSys_User")->trigger();
    EXPECT_EQ(dialogs.pending(), 0u);
}

} // namespace
