/*
 * Drives each administration window as a logged-in user would, against a depot database prepared
 * by AuthTest, and checks the results both in the window and through queries run as admin.
 * ScriptedDialogs answers the message boxes: expectMessage queues the text and, for questions, the
 * reply, and the tests check that pending() is zero once every expected message should have
 * appeared. Passwords are checked as cipher text made with the default key.
 */
#include "AuthFixture.h"
#include "EditorStates.h"
#include "GridHelpers.h"
#include "TfmAuth_Actor.h"
#include "TfmAuth_Mod.h"
#include "TfmAuth_Mod_Con.h"
#include "TfmAuth_UpdPass.h"
#include "TfmAuth_User.h"
#include "TfmAuth_User_Actor.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "crypto/string_cipher.h"
#include "forms/dialogs.h"
#include "odbc/error.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using zv::forms::IDNO;
using zv::forms::IDYES;

using hestova::testing::editorStates;

// Uses the default key, so these comparisons assume the test session enciphers with
// hestova::kDefaultPasswordKey.
std::string cipher(const std::string& plain) {
    return zv::encryptString(plain, hestova::kDefaultPasswordKey.toStdString());
}

// Moves the dataset's cursor; the module-control and user-role tests rely on the windows reloading
// their lower grids when it moves.
bool locate(zv::data::Dataset& dataset, const char* field, const char* value) {
    return dataset.locate(field, zv::odbc::Value(value));
}

class AdminWindows : public AuthTest {
protected:
    AdminWindows() { loginAs("admin", "adminpw"); }
};

// The first save fails on "abc" against "abd" and leaves the dataset in Insert; the second stores
// the cipher of "abc" and 是否激活 '0' from the cleared box.
TEST_F(AdminWindows, UsersWindowAddsAUserWithAnEncipheredPasswordAndFollowsTheStateRule) {
    TfmAuth_User w;
    EXPECT_EQ(editorStates(w), "0000010"); // closed
    w.FormShow();
    EXPECT_EQ(editorStates(w), "1110010");
    w.btnAdd->click();
    EXPECT_EQ(editorStates(w), "0001101");
    EXPECT_FALSE(w.DBGrid1->isEnabled());
    EXPECT_TRUE(w.cbActive->isChecked());
    w.edtLoginName->setText("wang");
    w.dataset().fieldByName("登录名").setText("wang");
    w.dataset().fieldByName("姓名").setText("王五");
    w.edtPasswd1->setText("abc");
    w.edtPasswd2->setText("abd");
    dialogs.expectMessage("请注意，密码不一致！");
    w.btnSave->click();
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert); // still editing
    w.edtPasswd2->setText("abc");
    w.cbActive->setChecked(false);
    w.btnSave->click();
    EXPECT_EQ(editorStates(w), "1110010");
    EXPECT_TRUE(w.DBGrid1->isEnabled());
    EXPECT_EQ(value("select 密码 from 用户表 where 登录名='wang'"), cipher("abc"));
    EXPECT_EQ(value("select 是否激活 from 用户表 where 登录名='wang'"), "0");
}

// Without a password the insert is refused before anything reaches 用户表.
TEST_F(AdminWindows, UsersWindowRefusesANewUserWithoutAPassword) {
    TfmAuth_User w;
    w.FormShow();
    w.btnAdd->click();
    w.edtLoginName->setText("wang");
    w.dataset().fieldByName("登录名").setText("wang");
    w.dataset().fieldByName("姓名").setText("王五");
    dialogs.expectMessage("密码不能为空！");
    w.btnSave->click();
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    EXPECT_EQ(value("select count(*) from 用户表 where 登录名='wang'"), "0");
    EXPECT_EQ(dialogs.pending(), 0u);
}

// The stored cipher of "secret" never appears in the edits; saving with them empty keeps it, and a
// typed password containing a quote is stored as its cipher.
TEST_F(AdminWindows, UsersWindowNeverShowsAStoredPasswordAndKeepsItWhenLeftEmpty) {
    TfmAuth_User w;
    w.FormShow();
    ASSERT_TRUE(locate(w.dataset(), "登录名", "zhang"));
    EXPECT_TRUE(w.edtPasswd1->text().isEmpty());
    EXPECT_TRUE(w.edtPasswd2->text().isEmpty());
    EXPECT_TRUE(w.cbActive->isChecked());
    w.btnUpdate->click();
    EXPECT_TRUE(w.edtPasswd1->text().isEmpty());
    w.dataset().fieldByName("电话").setText("139");
    w.btnSave->click();
    EXPECT_EQ(value("select 密码 from 用户表 where 登录名='zhang'"), cipher("secret"));
    EXPECT_EQ(value("select 电话 from 用户表 where 登录名='zhang'"), "139");

    w.btnUpdate->click();
    w.edtPasswd1->setText("new'pw");
    w.edtPasswd2->setText("new'pw");
    w.btnSave->click();
    EXPECT_EQ(value("select 密码 from 用户表 where 登录名='zhang'"), cipher("new'pw"));
}

// Deleting 11 is refused before any question. A rename through the field is overwritten, so 11
// keeps the new 姓名 and no 12 appears. Another user keeps an editable login name, survives IDNO,
// and is deleted after IDYES with caption 警告 and yes/no error flags.
TEST_F(AdminWindows, BuiltInUserCannotBeDeletedOrRenamed) {
    TfmAuth_User w;
    w.FormShow();
    ASSERT_TRUE(locate(w.dataset(), "登录名", "11"));
    dialogs.expectMessage("提醒：11用户不能被删除。");
    w.btnDel->click();
    EXPECT_EQ(value("select count(*) from 用户表 where 登录名='11'"), "1");

    w.btnUpdate->click();
    EXPECT_TRUE(w.edtLoginName->isReadOnly());
    w.dataset().fieldByName("登录名").setText("12");
    w.dataset().fieldByName("姓名").setText("超级管理员");
    w.btnSave->click();
    EXPECT_EQ(value("select 姓名 from 用户表 where 登录名='11'"), "超级管理员");
    EXPECT_EQ(value("select count(*) from 用户表 where 登录名='12'"), "0");

    ASSERT_TRUE(locate(w.dataset(), "登录名", "zhang"));
    w.btnUpdate->click();
    EXPECT_FALSE(w.edtLoginName->isReadOnly());
    w.btnCancel->click();
    dialogs.expectMessage("确信要删除该条数据？", IDNO);
    w.btnDel->click();
    EXPECT_EQ(value("select count(*) from 用户表 where 登录名='zhang'"), "1");
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    w.btnDel->click();
    EXPECT_EQ(dialogs.shown().back().caption, "警告");
    EXPECT_EQ(dialogs.shown().back().flags, unsigned(zv::forms::MB_YESNO | zv::forms::MB_ICONERROR));
    EXPECT_EQ(value("select count(*) from 用户表 where 登录名='zhang'"), "0");
}

// Messages from the base checks: first a missing 登录名, then one already taken; the row stays in
// Insert both times.
TEST_F(AdminWindows, UsersWindowSaysWhatIsWrongInChinese) {
    TfmAuth_User w;
    w.FormShow();
    w.btnAdd->click();
    w.edtPasswd1->setText("pw");
    w.edtPasswd2->setText("pw");
    dialogs.expectMessage("请填写“登录名”！");
    w.btnSave->click();
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert); // still editing, nothing stored
    w.dataset().fieldByName("登录名").setText("zhang");
    dialogs.expectMessage("“zhang”已经存在，不能重复！");
    w.btnSave->click();
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Insert);
    EXPECT_EQ(value("select count(*) from 用户表 where 登录名='zhang'"), "1");
    EXPECT_EQ(dialogs.pending(), 0u);
}

// li held role 101; after li is deleted and the name is added again, 用户角色表 has no row for li.
TEST_F(AdminWindows, ADeletedUsersRolesDoNotPassToALaterUserOfTheSameName) {
    env.addUser("li", "李四", "pw", {"101"});
    TfmAuth_User w;
    w.FormShow();
    ASSERT_TRUE(locate(w.dataset(), "登录名", "li"));
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    w.btnDel->click();
    w.btnAdd->click();
    w.dataset().fieldByName("登录名").setText("li");
    w.edtPasswd1->setText("pw");
    w.edtPasswd2->setText("pw");
    w.btnSave->click();
    EXPECT_EQ(value("select count(*) from 用户表 where 登录名='li'"), "1");
    EXPECT_EQ(value("select count(*) from 用户角色表 where 登录名='li'"), "0");
}

// Role 202 is deleted, but its rights and the assignment to wang remain, so renaming 201 to 202 is
// refused and 201 keeps its two granted rights and its one user.
TEST_F(AdminWindows, ARoleIsNotRenamedOntoANameStillInUse) {
    env.writeIni("登录", "角色编辑", "1");
    grant("201", "Luru", {"read", "edit"});
    // Role 202 was deleted; its rights and its user's assignment stay for a restore.
    env.addUser("wang", "王五", "pw", {"202:旧角色"});
    env.admin.exec("update 角色权限表 set 权限='1' where 角色名='202' and 模块名='Sys_vexo'");
    env.admin.exec("delete from 角色表 where 角色名='202'");

    TfmAuth_Actor w;
    w.FormShow();
    ASSERT_TRUE(locate(w.dataset(), "角色名", "201"));
    w.btnUpdate->click();
    w.dataset().fieldByName("角色名").setText("202");
    dialogs.expectMessage("角色名“202”已被使用，不能改用此名称！");
    w.btnSave->click();
    w.btnCancel->click();
    EXPECT_EQ(value("select count(*) from 角色权限表 where 角色名='201' and 权限='1'"), "2");
    EXPECT_EQ(value("select count(*) from 用户角色表 where 角色名='201'"), "1");

    // The database itself refuses such a rename as a whole.
    EXPECT_THROW(env.admin.exec("update 角色表 set 角色名='202' where 角色名='201'"), zv::odbc::Error);
    // 201 still has one rights row per row of 模块控制表, so the refused update changed none of them.
    EXPECT_EQ(value("select count(*) from 角色权限表 where 角色名='201'"),
              value("select count(*) from 模块控制表"));

    // A free name is taken with the role's rights and users.
    w.btnUpdate->click();
    // 203 is free, and the rename carries the two granted rights and the user along.
    w.dataset().fieldByName("角色名").setText("203");
    w.btnSave->click();
    EXPECT_EQ(value("select count(*) from 角色权限表 where 角色名='203' and 权限='1'"), "2");
    EXPECT_EQ(value("select count(*) from 用户角色表 where 角色名='203'"), "1");
    EXPECT_EQ(dialogs.pending(), 0u);
}

// Uses real key presses and focus: a non-integer 排序 is refused when Tab leaves the field, and
// focus stays there. The saved row's four columns are joined with '|' so one query checks them
// all.
TEST_F(AdminWindows, ModulesWindowAddsChangesAndDeletesAModule) {
    TfmAuth_Mod w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(editorStates(w), "1110010");
    w.btnAdd->click();
    auto* name = w.findChild<QLineEdit*>("edtModName");
    auto* order = w.findChild<QLineEdit*>("edtOrder");
    name->setFocus();
    QTest::keyClicks(name, "Extra");
    for (const auto& [box, text] : {std::pair{"edtCaption", "附加"}, {"edtParent", "系统信息"}}) {
        auto* edit = w.findChild<QLineEdit*>(box);
        edit->setText(text); // Chinese text arrives whole, as from an input method
        // setText alone does not emit textEdited, so the signal is emitted by hand.
        emit edit->textEdited(text);
    }
    order->setFocus();
    QTest::keyClicks(order, "x1");
    dialogs.expectMessage("“排序”必须是整数！");
    QTest::keyClick(order, Qt::Key_Tab);
    // qWait gives the event loop time before focus is checked.
    QTest::qWait(10);
    EXPECT_TRUE(order->hasFocus());
    order->clear();
    QTest::keyClicks(order, "12");
    w.cbActive->setChecked(false);
    w.btnSave->click();
    EXPECT_EQ(
        value("select concat_ws('|',模块中文名,模块父名,排序,是否激活) from 模块表 where 模块名='Extra'"),
        "附加|系统信息|12|0");

    ASSERT_TRUE(locate(w.dataset(), "模块名", "Extra"));
    w.btnUpdate->click();
    w.findChild<QLineEdit*>("edtBar")->setText("dxBarSys");
    emit w.findChild<QLineEdit*>("edtBar")->textEdited("dxBarSys");
    w.btnSave->click();
    EXPECT_EQ(value("select 模块描述 from 模块表 where 模块名='Extra'"), "dxBarSys");
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    w.btnDel->click();
    EXPECT_EQ(value("select count(*) from 模块表 where 模块名='Extra'"), "0");
    EXPECT_EQ(dialogs.pending(), 0u);
}

// With only read on Sys_User, zhang's window shows the same states as a closed one, and calling
// the click handler directly still leaves the dataset browsing.
TEST_F(AdminWindows, ReadOnlyRightDisablesAddChangeDelete) {
    grant("201", "Sys_User", {"read"});
    loginAs("zhang", "secret");
    TfmAuth_User w;
    w.FormShow();
    EXPECT_EQ(editorStates(w), "0000010");
    w.btnAddClick(); // does nothing even when called
    EXPECT_EQ(w.dataset().state(), zv::data::DatasetState::Browse);
}

// Without 角色编辑=1 in the ini file the window keeps its closed states even after FormShow.
TEST_F(AdminWindows, RolesWindowIsReadOnlyUnlessRoleEditingIsOn) {
    {
        TfmAuth_Actor w;
        EXPECT_EQ(editorStates(w), "0000010");
        w.FormShow();
        EXPECT_EQ(editorStates(w), "0000010");
    }
    env.writeIni("登录", "角色编辑", "1");
    TfmAuth_Actor w;
    w.FormShow();
    EXPECT_EQ(editorStates(w), "1110010");
    w.btnAdd->click();
    w.dataset().fieldByName("角色名").setText("401");
    w.dataset().fieldByName("角色描述").setText("结算员");
    w.btnSave->click();
    EXPECT_EQ(value("select 是否激活 from 角色表 where 角色名='401'"), "1");
    // The new role has a rights row for every module control, none granted.
    EXPECT_EQ(value("select count(*) from v_actor_mod where 角色名='401' and 权限='0'"),
              value("select count(*) from 模块控制表"));
}

// zhang starts with role 201, so adding 201 is refused and adding 101 raises the count to 2; the
// built-in user's 101 cannot be removed.
TEST_F(AdminWindows, UserRoleAssignmentRefusesDuplicatesAndKeepsTheAdministratorRole) {
    TfmAuth_User_Actor w;
    w.FormShow();
    ASSERT_TRUE(locate(w.qrUser, "登录名", "zhang"));
    EXPECT_EQ(w.qrUserActor.recordCount(), 1);
    ASSERT_TRUE(locate(w.qrActor, "角色名", "201"));
    dialogs.expectMessage("已经有该条记录！");
    w.actAdd->trigger();
    ASSERT_TRUE(locate(w.qrActor, "角色名", "101"));
    w.actAdd->trigger();
    EXPECT_EQ(w.qrUserActor.recordCount(), 2);
    EXPECT_EQ(value("select count(*) from 用户角色表 where 登录名='zhang' and 角色名='101'"), "1");
    ASSERT_TRUE(locate(w.qrUserActor, "角色名", "101"));
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    w.actDel->trigger();
    EXPECT_EQ(value("select count(*) from 用户角色表 where 登录名='zhang' and 角色名='101'"), "0");

    ASSERT_TRUE(locate(w.qrUser, "登录名", "11"));
    ASSERT_TRUE(locate(w.qrUserActor, "角色名", "101"));
    dialogs.expectMessage("11用户的管理员权限不能被删除。");
    w.actDel->trigger();
    EXPECT_EQ(value("select count(*) from 用户角色表 where 登录名='11' and 角色名='101'"), "1");
}

// With only read, actAdd is disabled, and calling actAddExecute directly adds nothing; zhang keeps
// the single 201 row.
TEST_F(AdminWindows, UserRoleAssignmentDoesNothingBelowEditRight) {
    grant("201", "Sys_User_Actor", {"read"});
    loginAs("zhang", "secret");
    TfmAuth_User_Actor w;
    w.FormShow();
    EXPECT_FALSE(w.actAdd->isEnabled());
    ASSERT_TRUE(locate(w.qrUser, "登录名", "zhang"));
    ASSERT_TRUE(locate(w.qrActor, "角色名", "101"));
    w.actAddExecute();
    EXPECT_EQ(value("select count(*) from 用户角色表 where 登录名='zhang'"), "1");
}

// Removing exec first leaves Base_XT three controls. read is refused as a duplicate, exec is added
// and shows 控制名 执行 through the join, and is then removed again.
TEST_F(AdminWindows, ModuleControlsAreAddedOnceAndRemovedAfterConfirmation) {
    env.admin.exec("delete from 模块控制表 where 模块名='Base_XT' and 控制编码='exec'");
    TfmAuth_Mod_Con w;
    w.FormShow();
    ASSERT_TRUE(locate(w.qrMod, "模块名", "Base_XT"));
    EXPECT_EQ(w.qrModCon.recordCount(), 3);
    ASSERT_TRUE(locate(w.qrCon, "控制编码", "read"));
    dialogs.expectMessage("已经有该条记录！");
    w.DBGrid2DblClick();
    ASSERT_TRUE(locate(w.qrCon, "控制编码", "exec"));
    w.DBGrid2DblClick();
    EXPECT_EQ(w.qrModCon.recordCount(), 4);
    ASSERT_TRUE(locate(w.qrModCon, "控制编码", "exec"));
    EXPECT_EQ(hestova::currentText(w.qrModCon, "控制名"), "执行");
    dialogs.expectMessage("确信要删除该条数据？", IDYES);
    w.DBGrid3DblClick();
    EXPECT_EQ(value("select count(*) from 模块控制表 where 模块名='Base_XT'"), "3");
}

// Each refused case leaves admin's cipher unchanged, and an empty old password is refused as
// wrong. The accepted password has a quote and Chinese text and must survive both storing and
// logging in.
TEST_F(AdminWindows, PasswordChangeChecksTheOldPasswordAndStoresTheNewCipherText) {
    TfmAuth_UpdPass w;
    struct Case {
        const char* old;
        const char* new1;
        const char* new2;
        const char* message;
    };
    const Case refused[] = {
        {"adminpw", "x", "y", "请注意，密码不一致！"},
        {"adminpw", "", "", "密码不能为空！"},
        {"wrong", "x", "x", "原密码不对！"},
        {"", "x", "x", "原密码不对！"},
    };
    for (const Case& c : refused) {
        w.edtOld->setText(c.old);
        w.edtNew1->setText(c.new1);
        w.edtNew2->setText(c.new2);
        dialogs.expectMessage(c.message);
        w.btnSave->click();
        EXPECT_EQ(value("select 密码 from 用户表 where 登录名='admin'"), cipher("adminpw")) << c.message;
    }
    w.edtOld->setText("adminpw");
    w.edtNew1->setText("新'密码");
    w.edtNew2->setText("新'密码");
    dialogs.expectMessage("修改成功！");
    w.btnSave->click();
    EXPECT_EQ(value("select 密码 from 用户表 where 登录名='admin'"), cipher("新'密码"));
    EXPECT_EQ(dialogs.pending(), 0u);
    // LoginName is cleared before logging in again with the new password.
    env.main->LoginName.clear();
    EXPECT_TRUE(env.login("admin", "新'密码"));
}

// Without a stored user there is no password to change, and no success is reported.
TEST_F(AdminWindows, PasswordChangeNeedsTheSessionsUser) {
    // An empty LoginName stops before the transaction; ghost has no row, so the select finds
    // nothing and the outcome stays NoUser.
    const struct {
        const char* login; // the session's user: "" after the master password, or one deleted meanwhile
        const char* message;
    } cases[] = {
        {"", "以主密码登录时没有用户，不能修改密码！"},
        {"ghost", "找不到用户“ghost”，密码没有修改！"},
    };
    TfmAuth_UpdPass w;
    for (const auto& c : cases) {
        env.main->LoginName = c.login;
        w.edtOld->setText("");
        w.edtNew1->setText("x");
        w.edtNew2->setText("x");
        dialogs.expectMessage(c.message);
        w.btnSave->click();
    }
    EXPECT_EQ(dialogs.pending(), 0u);
    // No row holds the cipher of "x", so neither case wrote a password.
    EXPECT_EQ(value("select count(*) from 用户表 where 密码=?", {cipher("x")}), "0");
}

} // namespace
