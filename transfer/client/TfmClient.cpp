/*
 * Builds the client window, with the upload button, a date range and the download button below the
 * inherited message list. The buttons trigger actions. The timer triggers the upload action, and
 * both action slots run their work through runExclusive. Each run first opens both connections and
 * checks the account, then handles every voucher kind in turn. ExecLogged is the shared runner for
 * single statements whose refusal is listed.
 */
#include "TfmClient.h"

#include "forms/dialogs.h"
#include "odbc/data_source.h"
#include "odbc/error.h"
#include "transfer_error.h"

#include <QAction>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hvclient {

using transfer::voucherKinds;

TfmClient::TfmClient(std::filesystem::path folder, QWidget* parent)
    : TransferWindow("Zenvaro粮食-分厂数据上传下载", QSize(760, 527), std::move(folder), parent) {
    setObjectName("fmClient");
    Memo1->setReadOnly(true);

    actUpload = new QAction("上传", this);
    actUpload->setObjectName("actUpload");
    actDown = new QAction("下载", this);
    actDown->setObjectName("actDown");

    cxButton1 = new QPushButton(" 上 传", this);
    cxButton1->setObjectName("cxButton1");
    edtbegin = new QDateEdit(this);
    edtbegin->setObjectName("edtbegin");
    edtend = new QDateEdit(this);
    edtend->setObjectName("edtend");
    // Both pickers show a calendar popup and ISO-style dates.
    for (QDateEdit* picker : {edtbegin, edtend}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat("yyyy-MM-dd");
    }
    bbnDown = new QPushButton(" 下 载", this);
    bbnDown->setObjectName("bbnDown");

    auto* row = new QHBoxLayout;
    row->addWidget(cxButton1);
    row->addStretch(1);
    row->addWidget(edtbegin);
    row->addWidget(new QLabel("到", this));
    row->addWidget(edtend);
    row->addWidget(bbnDown);
    mainLayout()->addLayout(row);

    // The buttons trigger actions rather than slots, so a click and a timer tick take the same
    // path.
    connect(cxButton1, &QPushButton::clicked, actUpload, &QAction::trigger);
    connect(bbnDown, &QPushButton::clicked, actDown, &QAction::trigger);
    connect(actUpload, &QAction::triggered, this, &TfmClient::actUploadExecute);
    connect(actDown, &QAction::triggered, this, &TfmClient::actDownExecute);
    // The period is set in FormShow from the configuration. Until then the base class's initial
    // period applies.
    connect(Timer1, &QTimer::timeout, this, &TfmClient::Timer1Timer);
    // These names appear in the messages about lost and reopened connections.
    watchConnection(adoServer, "服务器数据库");
    watchConnection(adoLocal, "本地数据库");
}

TfmClient::~TfmClient() = default;

void TfmClient::FormShow() {
    // Both ends of the range are reset to today on every show, before the base class sets the
    // timer.
    edtbegin->setDate(QDate::currentDate());
    edtend->setDate(QDate::currentDate());
    TransferWindow::FormShow();
}

void TfmClient::Timer1Timer() {
    // A tick during a run does nothing, because runExclusive returns at once while busy is 1.
    actUpload->trigger();
}

// The order is: register the server data source, open the server, open the branch, mark the
// connections opened, then check the account against remoteUser.
bool TfmClient::connectDatabases() {
    const auto& cfg = config();
    const auto serverPassword = cfg.password("Server", "passwd");
    try {
        // A failure to write the data source entry is ignored, and the existing entry is used.
        zv::odbc::registerDataSourceServer("foodServer", cfg.ReadConfig("Server", "server", ""));
    } catch (const zv::odbc::Error&) {
        // The entry could not be written: connect with what it holds.
    }
    auto open = [this](zv::odbc::Connection& connection, const char* dsn, const std::string& user,
                       const std::optional<std::string>& password) {
        // Closes first so each run opens a fresh session. A missing password fails without an
        // attempt.
        connection.close();
        if (!password)
            return false;
        try {
            openSession(connection, dsn, user, *password);
            return true;
        } catch (const zv::odbc::Error&) {
            return false;
        }
    };
    // tellOutage shows the box only once per outage. Later failures go only to the list and log.
    if (!open(adoServer, "foodServer", "qz1", serverPassword)) {
        tellOutage("服务器数据库连接失败！", Box::Message);
        return false;
    }
    // The branch database's account: [Local] user, root when missing.
    if (!open(adoLocal, "food", cfg.ReadConfig("Local", "user", "root"), cfg.password("Local", "passwd"))) {
        tellOutage("本地数据库连接失败！", Box::Message);
        return false;
    }
    // Called once both connections are open, so the account check below already counts toward
    // reopening reports.
    connectionsOpened();
    const std::string user = cfg.ReadConfig("Server", "u", "");
    const auto pass = cfg.password("Server", "pass");
    // A missing [Server] pass counts as a failed check, just like no matching row.
    if (!pass ||
        adoServer.query("select * from remoteUser where user=? and passwd=?", {user, *pass}).rows.empty()) {
        zv::forms::showMessage(this, "服务器校验失败！");
        return false;
    }
    return true;
}

void TfmClient::actUploadExecute() {
    runExclusive([this] {
        if (!connectDatabases())
            return;
        for (const auto& kind : voucherKinds)
            UploadTable(kind);
    });
}

void TfmClient::actDownExecute() {
    // Busy is 1 during any run. Without this check, runExclusive would return silently.
    if (busy == 1) {
        zv::forms::showMessage(this, "数据还在上传，请等操作完毕之后再下载");
        return;
    }
    // The button stays disabled for the run and is enabled again after runExclusive returns.
    bbnDown->setEnabled(false);
    runExclusive([this] {
        if (!connectDatabases())
            return;
        for (const auto& kind : voucherKinds)
            DownloadTable(kind);
    });
    bbnDown->setEnabled(true);
}

std::string TfmClient::ExecLogged(const transfer::BoundStatement& statement,
                                  zv::odbc::Connection& connection) {
    // An empty statement counts as success without running.
    if (statement.empty() || transfer::runRefusableAlone(connection, [&] { statement.run(connection); }))
        return {};
    std::string text = statement.logText();
    addMessage(QString::fromStdString(text), true);
    return text;
}

} // namespace hvclient
