/*
 * Lets the logged-in user change their own password in 用户表. btnSaveClick checks the three masked
 * edits, enciphers the old and new text with fmMain->PasswordKey, and then, inside a retried
 * transaction, compares the old cipher with the locked stored one before writing the new. Each
 * path through the save ends in exactly one message box.
 */
#include "TfmAuth_UpdPass.h"

#include "HelpActions.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "odbc/transaction_retry.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using hestova::qv;

TfmAuth_UpdPass::TfmAuth_UpdPass(QWidget* owner) : QDialog(owner) {
    setObjectName("fmAuth_UpdPass");
    setWindowTitle("修改密码");
    auto* layout = new QFormLayout(this);
    // Each tuple gives the member to fill, its object name and its row label; all three edits mask
    // their input.
    for (auto [edit, name, label] :
         {std::tuple{&edtOld, "edtOld", "原密码"}, std::tuple{&edtNew1, "edtNew1", "新密码"},
          std::tuple{&edtNew2, "edtNew2", "确认新密码"}}) {
        *edit = new QLineEdit(this);
        (*edit)->setObjectName(name);
        (*edit)->setEchoMode(QLineEdit::Password);
        layout->addRow(label, *edit);
    }
    btnSave = new QPushButton("保存", this);
    btnSave->setObjectName("btnSave");
    btnExit = new QPushButton("关闭", this);
    btnExit->setObjectName("btnExit");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    layout->addRow(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TfmAuth_UpdPass::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TfmAuth_UpdPass::btnExitClick);

    hestova::addHelpActions(this, "auth");
}

void TfmAuth_UpdPass::btnSaveClick() {
    zv::forms::guard(this, [this] {
        // Mismatch is checked before emptiness, so two empty fields pass here and are then refused
        // as empty.
        if (edtNew1->text() != edtNew2->text()) {
            zv::forms::showMessage(this, "请注意，密码不一致！");
            return;
        }
        if (edtNew1->text().isEmpty()) {
            zv::forms::showMessage(this, "密码不能为空！");
            return;
        }
        // A session opened with the master password has no user whose password could change.
        if (fmMain->LoginName.isEmpty()) {
            zv::forms::showMessage(this, "以主密码登录时没有用户，不能修改密码！");
            return;
        }
        // Old and new are enciphered with the same key, so the comparison below is cipher text
        // against cipher text and the stored value is never deciphered. An empty 原密码 is enciphered
        // too and refused unless it matches.
        const QString key = fmMain->PasswordKey;
        const QString oldCipher = fmWait->EncryptString(edtOld->text(), key);
        const QString newCipher = fmWait->EncryptString(edtNew1->text(), key);
        // Every branch of the transaction body sets outcome, so if the body runs more than once
        // only its last run decides the message.
        enum class Outcome { Changed, WrongOld, NoUser } outcome = Outcome::NoUser;
        // The stored password is read again inside the change, so that a change made meanwhile at
        // another terminal is checked against.
        zv::odbc::withTransactionRetry(DM->ado, [&](int) {
            // For update locks the user's row until the transaction ends, so a change from another
            // session cannot land between the read and the write.
            const auto stored = DM->ado.queryValue("select 密码 from 用户表 where 登录名=? for update",
                                                   {qv(fmMain->LoginName)});
            if (!stored) {
                outcome = Outcome::NoUser;
            } else if (hestova::textOf(*stored) != oldCipher) {
                outcome = Outcome::WrongOld;
            } else {
                fmWait->ExecSQL("update 用户表 set 密码=? where 登录名=?",
                                {qv(newCipher), qv(fmMain->LoginName)});
                outcome = Outcome::Changed;
            }
        });
        // Messages are shown only after the transaction has finished, so no dialog is open while
        // the row is locked.
        if (outcome == Outcome::WrongOld) {
            zv::forms::showMessage(this, "原密码不对！");
            return;
        }
        if (outcome == Outcome::NoUser) {
            zv::forms::showMessage(this, "找不到用户“" + fmMain->LoginName + "”，密码没有修改！");
            return;
        }
        zv::forms::showMessage(this, "修改成功！");
    });
}

void TfmAuth_UpdPass::btnExitClick() {
    close();
}
