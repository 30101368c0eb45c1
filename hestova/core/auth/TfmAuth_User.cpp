/*
 * Adapts the shared editor window to 用户表 under the Sys_User right. The password edits are created
 * by hand rather than with addField, so they are not bound to the 密码 column and start empty. The
 * hooks clear them on scroll and append, lock the login name of the built-in user, refuse that
 * user's deletion, and in beforePost encipher a typed password into 密码 before the base checks run.
 */
#include "TfmAuth_User.h"

#include "HelpActions.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

TfmAuth_User::TfmAuth_User(QWidget* owner) : AuthEditorWindow(owner, "fmAuth_User", "用户", "Sys_User") {
    setTable(
        "select * from 用户表", "用户表", "编号",
        {{"编号", ""}, {"登录名", "用户名"}, {"姓名", ""}, {"是否激活", ""}, {"电话", ""}, {"时间戳", ""}});
    setIdentity({"登录名"});
    setSecret({"密码"});
    edtLoginName = addField("edtLoginName", "用户名", "登录名");
    addField("edtName", "姓名", "姓名");
    for (QLineEdit** edit : {&edtPasswd1, &edtPasswd2}) {
        *edit = new QLineEdit(panEdit);
        (*edit)->setEchoMode(QLineEdit::Password);
    }
    edtPasswd1->setObjectName("edtPasswd1");
    edtPasswd2->setObjectName("edtPasswd2");
    editLayout()->addRow("密码", edtPasswd1);
    editLayout()->addRow("确认密码", edtPasswd2);
    addField("edtPhone", "电话", "电话");
    addField("edtMemo", "备注", "备注");
    addActiveBox();
    hestova::addHelpActions(this, "auth");
}

// Cleared on every move, so text typed for one user never carries over to another.
void TfmAuth_User::qrAuthAfterScroll() {
    edtPasswd1->clear();
    edtPasswd2->clear();
    AuthEditorWindow::afterScroll();
}

void TfmAuth_User::afterScroll() {
    qrAuthAfterScroll();
}

void TfmAuth_User::afterAppend() {
    AuthEditorWindow::afterAppend();
    edtPasswd1->clear();
    edtPasswd2->clear();
    edtLoginName->setReadOnly(false);
}

void TfmAuth_User::afterEdit() {
    // Keeps the confirmation equal to the first edit when editing begins.
    edtPasswd2->setText(edtPasswd1->text());
    edtLoginName->setReadOnly(dataset().fieldByName("登录名").asText() ==
                              hestova::kBuiltInUser.toStdString());
}

bool TfmAuth_User::canDelete() {
    if (dataset().fieldByName("登录名").asText() != hestova::kBuiltInUser.toStdString())
        return true;
    zv::forms::showMessage(this, "提醒：11用户不能被删除。");
    return false;
}

bool TfmAuth_User::beforePost() {
    if (edtPasswd1->text() != edtPasswd2->text()) {
        zv::forms::showMessage(this, "请注意，密码不一致！");
        return false;
    }
    // A new user without a password could never log in.
    if (dataset().state() == zv::data::DatasetState::Insert && edtPasswd1->text().isEmpty()) {
        zv::forms::showMessage(this, "密码不能为空！");
        return false;
    }
    // The built-in user keeps its login name whatever reached the field.
    if (edtLoginName->isReadOnly())
        dataset().fieldByName("登录名").setText(hestova::kBuiltInUser.toStdString());
    if (!edtPasswd1->text().isEmpty())
        dataset().fieldByName("密码").setText(
            fmWait->EncryptString(edtPasswd1->text(), fmMain->PasswordKey).toStdString());
    // The base class's checks run last, e.g. a missing or duplicate 登录名.
    return AuthEditorWindow::beforePost();
}
