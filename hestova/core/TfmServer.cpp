/*
 * The server-address dialog and the connection helpers it shares with the login dialog.
 * connectToServer writes the data source "food" for the server; a failure there is only recorded
 * in registered. It then connects DM with the account from the ini. Button1Click saves the server
 * in the ini only after a connection succeeds, so a failed attempt leaves the start-up asking
 * again.
 */
#include "TfmServer.h"

#include "ProgramFolder.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "odbc/error.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmServer* fmServer = nullptr;

namespace hestova {

bool checkIniFilePresent(QWidget* owner) {
    if (QFileInfo::exists(programPath("qz/qz.ini")))
        return true;
    zv::forms::showMessage(owner, "没有发现文件qz.ini文件，请检查您程序所在的位置!");
    return false;
}

// The ini password is deciphered with fmMain->PasswordKey, so fmMain and that key must be set
// before the first call.
ServerConnection connectToServer(const QString& server) {
    const QString cipher = fmWait->IniReadString("登录", "passwd", "");
    ServerConnection connection;
    try {
        registerFoodDataSource(server);
    } catch (const zv::odbc::Error&) {
        connection.registered = false; // the connection names the server itself
    }
    DatabaseAccount& account = connection.account;
    account = {fmWait->IniReadString("登录", "dbuser", "root"),
               fmWait->DecryptString(cipher, fmMain->PasswordKey)};
    // An empty dbuser in the ini falls back to root as well.
    if (account.user.isEmpty())
        account.user = "root";
    // Only this call throws zv::odbc::Error out of the function, so callers learn of a failed
    // connection from the exception alone.
    DM->Connect(server, account.user, account.password);
    return connection;
}

void tellServerNotRegistered(QWidget* owner) {
    zv::forms::showMessage(owner, "无法在ODBC数据源food中保存服务器地址，本次仍直接连接所选的服务器。");
}

} // namespace hestova

TfmServer::TfmServer(QWidget* owner) : QDialog(owner) {
    fmServer = this;
    setObjectName("fmServer");
    setWindowTitle("初始化服务器地址");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("请输入服务器机器名字或IP地址:", this));
    // The box starts at "localhost", so the local machine needs only a click.
    edtServer = new QLineEdit("localhost", this);
    edtServer->setObjectName("edtServer");
    layout->addWidget(edtServer);
    auto* hint =
        new QLabel("（如果是本机，直接点击按钮确定）如果连接服务器，请先关闭服务器上的防火墙。", this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    Button1 = new QPushButton("确 定", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    layout->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, &TfmServer::Button1Click);
}

TfmServer::~TfmServer() {
    if (fmServer == this)
        fmServer = nullptr;
}

void TfmServer::Button1Click() {
    zv::forms::guard(this, [this] {
        if (!hestova::checkIniFilePresent(this))
            return;
        hestova::ServerConnection connection;
        try {
            connection = hestova::connectToServer(edtServer->text());
        } catch (const zv::odbc::Error&) {
            zv::forms::showMessage(this, "无法连接数据库!");
            setWindowTitle("连接数据库失败！");
            return;
        }
        if (!connection.registered)
            hestova::tellServerNotRegistered(this);
        // The server is saved only after a successful connection. TfmMain then skips this dialog
        // at the next start.
        fmWait->IniWriteString("登录", "server", edtServer->text());
        accept();
    });
}
