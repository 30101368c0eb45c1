/*
 * The login dialog. The constructor builds the user, password and server boxes and publishes the
 * dialog through the global fmLogin. Each show refills the boxes from the ini. logIn connects to
 * the server first, then checks the user against v_useractor through DM->ado, or accepts the
 * master password from the ini. It fills the session fields of fmMain, saves the user and server
 * back to the ini and starts the daily dump before it accepts. It reads fmMain and fmWait, so both
 * must exist before the dialog is used.
 */
#include "TfmLogin.h"

#include "DailyDump.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmServer.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "odbc/error.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

TfmLogin* fmLogin = nullptr;

namespace {

// The label the server box shows for the local machine. logIn turns it back into "localhost"
// before it connects.
constexpr auto kLocalServer = "本机";

} // namespace

TfmLogin::TfmLogin(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // The destructor clears the global only while it still points to this dialog, so a newer
    // dialog is left alone.
    fmLogin = this;
    setObjectName("fmLogin");
    setWindowTitle("登录");
    auto* form = new QFormLayout(this);
    edtUser = new QLineEdit(this);
    edtUser->setObjectName("edtUser");
    edtPasswd = new QLineEdit(this);
    edtPasswd->setObjectName("edtPasswd");
    edtPasswd->setEchoMode(QLineEdit::Password);
    edtServer = new QLineEdit(this);
    edtServer->setObjectName("edtServer");
    form->addRow("用户名", edtUser);
    form->addRow("密码", edtPasswd);
    form->addRow("服务器", edtServer);
    auto* buttons = new QHBoxLayout;
    cxButton2 = new QPushButton("登录", this);
    cxButton2->setObjectName("cxButton2");
    cxButton2->setDefault(true);
    cxButton1 = new QPushButton("退出", this);
    cxButton1->setObjectName("cxButton1");
    buttons->addWidget(cxButton2);
    buttons->addWidget(cxButton1);
    form->addRow(buttons);
    edtUser->installEventFilter(this);
    connect(cxButton2, &QPushButton::clicked, this, &TfmLogin::cxButton2Click);
    connect(cxButton1, &QPushButton::clicked, this, &TfmLogin::cxButton1Click);
}

TfmLogin::~TfmLogin() {
    if (fmLogin == this)
        fmLogin = nullptr;
}

void TfmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on every show, so the boxes are refilled from the ini each time the dialog
    // opens.
    zv::forms::guard(this, [this] { FormShow(); });
}

// Enter in the user name moves on to the password; Enter there logs in (the default button).
bool TfmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtUser && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edtPasswd->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmLogin::FormShow() {
    edtUser->setText(fmWait->IniReadString("登录", "缺省用户", ""));
    QString server = fmWait->IniReadString("登录", "Server", kLocalServer);
    // An empty server, or "localhost" in any case, shows as the local label, so the local machine
    // has one name in the box.
    if (server.isEmpty() || server.compare("localhost", Qt::CaseInsensitive) == 0)
        server = kLocalServer;
    edtServer->setText(server);
    if (fmMain)
        fmMain->ApplyFormSkin(this);
    (edtUser->text().isEmpty() ? edtUser : edtPasswd)->setFocus();
}

void TfmLogin::cxButton2Click() {
    zv::forms::guard(this, [this] { logIn(); });
}

void TfmLogin::logIn() {
    fmWait->LoadBranch();
    if (!hestova::checkIniFilePresent(this))
        return;
    // The progress is optional so it can be dropped before each message box and started again at
    // 50 after the not-registered notice.
    std::optional<hestova::ShownProgress> progress(std::in_place, "正在登录，请稍候...", 10);
    const QString server = edtServer->text() == kLocalServer ? QString("localhost") : edtServer->text();
    hestova::ServerConnection connection;
    try {
        fmWait->setProgress(30);
        // The connection must come before the user query, because that query runs on DM->ado,
        // which connectToServer connects through DM->Connect.
        connection = hestova::connectToServer(server);
    } catch (const zv::odbc::Error&) {
        progress.reset();
        zv::forms::showMessage(this, "无法连接数据库");
        return;
    }
    const hestova::DatabaseAccount& account = connection.account;
    if (!connection.registered) {
        progress.reset();
        hestova::tellServerNotRegistered(this);
        progress.emplace("正在登录，请稍候...", 50);
    }
    fmWait->setProgress(60);

    // The typed password is encrypted with the session's PasswordKey and compared in cipher form,
    // so the stored passwords are never deciphered.
    const QString cipher = fmWait->EncryptString(edtPasswd->text(), fmMain->PasswordKey);
    const auto users = DM->ado.query("select 登录名,姓名,角色描述 from v_useractor where 登录名=? and 密码=?",
                                     {hestova::qv(edtUser->text()), hestova::qv(cipher)});
    const QString masterPassword = fmWait->IniReadString("安全", "MasterPassword", "");
    // A non-empty master password accepts any user name, even one with no row.
    const bool accepted =
        !users.rows.empty() || (!masterPassword.isEmpty() && edtPasswd->text() == masterPassword);
    if (!accepted) {
        progress.reset();
        zv::forms::showMessage(this, "用户名或者密码不正确！");
        return;
    }
    // With the master password and no row, LoginName and UserName stay empty.
    // TfmMain::actFormShowExecute then skips the session start-up.
    fmMain->LoginName = users.rows.empty() ? QString() : hestova::textOf(users.rows.front().at(0));
    fmMain->UserName = users.rows.empty() ? QString() : hestova::textOf(users.rows.front().at(1));
    fmMain->DbUser = account.user;
    fmMain->DbPassword = account.password;
    fmMain->RoleText.clear();
    fmWait->IniWriteString("登录", "缺省用户", edtUser->text());
    fmWait->IniWriteString("登录", "Server", edtServer->text());
    // Each role row adds a blank and its description: roles A and B give " A B".
    for (const auto& row : users.rows)
        fmMain->RoleText += " " + hestova::textOf(row.at(2));
    // A branch that is already set is kept; the ini is read only when it is empty.
    if (fmMain->Branch.isEmpty())
        fmMain->Branch = fmWait->IniReadString("登录", "分厂", hestova::kDefaultBranch);
    // The dump runs after the session is filled, because it takes fmMain's DbUser and DbPassword.
    DailyBackup(server);
    fmWait->setProgress(80);
    progress.reset();
    accept();
}

void TfmLogin::cxButton1Click() {
    // Quitting drops the key that start-up read from the ini.
    fmMain->PasswordKey.clear();
    reject();
}

// The day's dump of the server the login connected to.
void TfmLogin::DailyBackup(const QString& server) {
    hestova::startDailyDump(server, fmMain->DbUser, fmMain->DbPassword);
}
