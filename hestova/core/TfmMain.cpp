/*
 * The main window and the program's start-up. The constructor builds the ribbon, the background
 * picture, a hidden weighing-instrument selector in the ribbon's corner and three status panels,
 * and publishes the window through fmMain. On the first show a zero timer runs actFormShowExecute
 * once the window is on screen. That step reads the keys, asks for a server when the ini has none,
 * then runs the login. After a user login, startSession registers the terminal, hides the modules
 * the user may not use and fills the status bar, title, selector and price mode. Ribbon actions
 * then come through actionTriggered. The session fields are shared state that other windows read.
 */
#include "TfmMain.h"

#include "BackgroundImage.h"
#include "LocalNetwork.h"
#include "ProgramFolder.h"
#include "Ribbon.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmLogin.h"
#include "TfmServer.h"
#include "TfmWait.h"
#include "WindowOpener.h"
#include "forms/dialogs.h"
#include "forms/skin_engine.h"
#include "odbc/transaction_retry.h"
#include "report/designer/report_designer.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

TfmMain* fmMain = nullptr;

using hestova::qv;

namespace hestova {

// The input is split on runs of ASCII or full-width commas, semicolons and white space. Only
// positive numbers are kept, each once and in order: "1,2，2 x;0" gives 1 and 2.
QList<int> instrumentNumbers(const QString& usecount) {
    QList<int> numbers;
    for (const QString& part : usecount.split(QRegularExpression("[,，;\\s]+"), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (ok && n > 0 && !numbers.contains(n))
            numbers.append(n);
    }
    return numbers;
}

} // namespace hestova

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    fmMain = this;
    setObjectName("fmMain");
    setWindowTitle("粮食出入库系统");

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    dxRibbon1 = new hestova::Ribbon(central);
    dxRibbon1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    cxImage1 = new hestova::BackgroundImage(central);
    cxImage1->setObjectName("cxImage1");
    layout->addWidget(dxRibbon1);
    layout->addWidget(cxImage1, 1);
    setCentralWidget(central);

    auto* selector = new QWidget(this);
    auto* selectorLayout = new QHBoxLayout(selector);
    selectorLayout->setContentsMargins(0, 0, 4, 0);
    panCZQ = new QPushButton(selector);
    panCZQ->setObjectName("panCZQ");
    panCZQ->setFlat(true);
    cbxCZQ = new QComboBox(selector);
    cbxCZQ->setObjectName("cbxCZQ");
    selectorLayout->addWidget(panCZQ);
    selectorLayout->addWidget(cbxCZQ);
    // The selector sits in the ribbon's top-right corner and stays hidden until
    // FillInstrumentSelector finds more than one instrument to list.
    dxRibbon1->setCornerWidget(selector, Qt::TopRightCorner);
    panCZQ->hide();
    cbxCZQ->hide();

    dxStatusBar1 = new QStatusBar(this);
    dxStatusBar1->setObjectName("dxStatusBar1");
    for (QLabel*& panel : statusPanels_) {
        panel = new QLabel(dxStatusBar1);
        dxStatusBar1->addWidget(panel);
    }
    setStatusBar(dxStatusBar1);

    connect(dxRibbon1, &hestova::Ribbon::triggered, this, &TfmMain::actionTriggered);
    connect(cbxCZQ, &QComboBox::textActivated, this, &TfmMain::cbxCZQPropertiesChange);
    connect(panCZQ, &QPushButton::clicked, this, &TfmMain::panCZQClick);
    connect(cxImage1, &hestova::BackgroundImage::doubleClicked, this, &TfmMain::cxImage1DblClick);

    sd1 = new zv::forms::SkinEngine(this);
    // Skins are loaded before the first show, so the dialogs shown at start-up can take them.
    FormCreate();
}

void TfmMain::FormCreate() {
    LoadSkinFile();
}

TfmMain::~TfmMain() {
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // started_ keeps start-up to the first show; later shows, such as a restore after minimising,
    // do nothing.
    if (started_)
        return;
    started_ = true;
    // Start-up runs once the window is on screen; when the login is left without logging in, the
    // program ends.
    QTimer::singleShot(0, this, [this] {
        bool loggedIn = false;
        zv::forms::guard(this, [&] { loggedIn = actFormShowExecute(); });
        if (!loggedIn)
            close();
    });
}

void TfmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Each time the window becomes active it is maximised again if it is not already.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isMaximized())
        showMaximized();
}

bool TfmMain::actFormShowExecute() {
    // The keys are read before any dialog opens, because connectToServer and the login use
    // PasswordKey to decipher and encrypt passwords.
    PasswordKey = fmWait->IniReadString("安全", "PasswordKey", hestova::kDefaultPasswordKey);
    SealKey = fmWait->IniReadString("安全", "SealKey", hestova::kDefaultSealKey);

    // The server dialog appears only while the ini has no server. It writes one once it has
    // connected, so later starts go straight to the login.
    if (fmWait->IniReadString("登录", "server", "").isEmpty()) {
        ApplyFormSkin(fmServer);
        if (zv::forms::showModal(*fmServer, this) != QDialog::Accepted)
            return false;
    }
    if (zv::forms::showModal(*fmLogin, this) != QDialog::Accepted)
        return false;
    // The master password logs in without a user: the session starts without the steps below.
    if (!LoginName.isEmpty())
        zv::forms::guard(this, [this] { startSession(); });
    return true;
}

// Start-up after a user logged in. A database error stops it with the error box; the window stays.
void TfmMain::startSession() {
    // The terminal is registered first, so a database error stops start-up before any module is
    // hidden or the status bar is filled.
    registerTerminal();
    const QString background = hestova::programPath("qz/pic/bg.jpg");
    if (QFileInfo::exists(background))
        cxImage1->loadPicture(background);
    // The status bar shows the LoginName, UserName and RoleText the login filled.
    FillStatusBar(dxStatusBar1);
    HideForbiddenModules();
    // The branch prefixes the title: a branch B gives "B-" followed by the title.
    setWindowTitle(Branch + "-" + windowTitle());
    FillInstrumentSelector();
    LoadPriceMode();
}

void TfmMain::LoadPriceMode() {
    PriceMode = hestova::readSystemParameter(hestova::kPricingMode);
    if (PriceMode != "实际单价")
        PriceMode = "标准单价";
}

void TfmMain::registerTerminal() {
    const hestova::LocalNetwork network = hestova::readLocalNetwork();
    TerminalMac = hestova::terminalIdentity(network);
    RegisterTerminal(network);
}

bool TfmMain::RegisterTerminal(const hestova::LocalNetwork& network) {
    bool registered = false;
    // Should another program register the same MAC meanwhile, the next attempt updates its row.
    zv::odbc::RetryPolicy policy;
    policy.retryOnDuplicateKey = true;
    zv::odbc::withTransactionRetry(
        DM->ado,
        [&](int) {
            registered =
                !fmWait->QueryValue("select MAC from 终端表 where MAC=?", {qv(TerminalMac)}).isEmpty();
            if (registered)
                fmWait->ExecSQL("update 终端表 set IP地址=?,描述=? where MAC=?",
                                {qv(network.ipAddress), qv(network.hostName), qv(TerminalMac)});
            else
                fmWait->ExecSQL("insert into 终端表(MAC,IP地址,描述) values(?,?,?)",
                                {qv(TerminalMac), qv(network.ipAddress), qv(network.hostName)});
        },
        policy);
    return registered;
}

void TfmMain::FillStatusBar(QStatusBar*) {
    statusPanels_[0]->setText(LoginName);
    statusPanels_[1]->setText(UserName);
    statusPanels_[2]->setText("角色：" + RoleText);
}

int TfmMain::GetModuleRight(const QString& module) {
    const auto rows =
        DM->ado.query("select distinct 控制编码 from v_user_mod where 登录名=? and 权限='1' and 模块名=?",
                      {qv(LoginName), qv(module)});
    QString codes;
    for (const auto& row : rows.rows)
        codes += ";" + hestova::textOf(row.at(0));
    if (codes.contains("excel"))
        return 2;
    if (codes.contains("exec"))
        return 3;
    if (codes.contains("edit"))
        return 2;
    if (codes.contains("read"))
        return 1;
    return 0;
}

int TfmMain::WindowRightLevel(const QString& module) {
    constexpr int edit = 2;
    const bool listed = DM->ado.queryValue("select 1 from 模块表 where 模块名=?", {qv(module)}).has_value();
    // A module that 模块表 does not list gets 2.
    return listed ? GetModuleRight(module) : edit;
}

void TfmMain::HideForbiddenModules() {
    QStringList missing;
    // Modules of 模块表 with no granted right are hidden by their action, named "act" and the module
    // name.
    const auto modules = DM->ado.query("select 模块名 from 模块表 where 模块名 not in "
                                       "(select distinct 模块名 from v_user_mod where 登录名=? and 权限='1')",
                                       {qv(LoginName)});
    for (const auto& row : modules.rows) {
        const QString name = "act" + hestova::textOf(row.at(0));
        if (QAction* action = dxRibbon1->action(name))
            action->setVisible(false);
        else
            missing << name;
    }
    // A bar is hidden when none of its modules has a granted right. A null 模块描述 comes out as the
    // empty text and is skipped below.
    const auto bars =
        DM->ado.query("select distinct 模块描述 from 模块表 where 模块描述 not in "
                      "(select distinct b.模块描述 from v_user_mod a, 模块表 b "
                      "where a.模块名=b.模块名 and a.登录名=? and a.权限='1' and b.模块描述 is not null)",
                      {qv(LoginName)});
    for (const auto& row : bars.rows) {
        const QString name = hestova::textOf(row.at(0));
        if (name.isEmpty())
            continue;
        if (QWidget* bar = dxRibbon1->bar(name))
            bar->hide();
        else
            missing << name;
    }
    // Names that match no action or bar are reported together in one message, one per line.
    if (!missing.isEmpty())
        zv::forms::showMessage(this, missing.join("\n"));
}

void TfmMain::FillInstrumentSelector() {
    const QString usecount = fmWait->IniReadString("称重器", "usecount", "1");
    const int count = fmWait->IniReadString("称重器", "count", "0").toInt();
    // A usecount of three characters or fewer hides the selector: "1,2" hides it, while "1,2,"
    // shows it.
    if (usecount.size() <= 3) {
        panCZQ->hide();
        cbxCZQ->hide();
        return;
    }
    // The blocker keeps the combo box's signals quiet while it is refilled.
    const QSignalBlocker blocker(cbxCZQ);
    cbxCZQ->clear();
    const QList<int> listed = hestova::instrumentNumbers(usecount);
    // Only numbers from 1 to [称重器] count that usecount also lists are offered, each under the name
    // in its section [称重器n]. Those without a name are left out.
    for (int n = 1; n <= count; ++n) {
        if (!listed.contains(n))
            continue;
        const QString name = fmWait->IniReadString("称重器" + QString::number(n), "name", "");
        if (!name.isEmpty())
            cbxCZQ->addItem(name);
    }
    // The button shows the name of the current instrument. current defaults to 1 when the ini has
    // none.
    const QString current = fmWait->IniReadString("称重器", "current", "1");
    panCZQ->setText(fmWait->IniReadString("称重器" + current, "name", ""));
    cbxCZQ->setCurrentText(panCZQ->text());
    panCZQ->show();
    cbxCZQ->show();
}

void TfmMain::cbxCZQPropertiesChange(const QString& name) {
    zv::forms::guard(this, [&] {
        panCZQ->setText(name);
        const int count = fmWait->IniReadString("称重器", "count", "0").toInt();
        // The first instrument whose name matches becomes current; when none matches, the ini is
        // left unchanged.
        for (int n = 1; n <= count; ++n) {
            if (fmWait->IniReadString("称重器" + QString::number(n), "name", "") == name) {
                fmWait->IniWriteString("称重器", "current", QString::number(n));
                return;
            }
        }
    });
}

void TfmMain::panCZQClick() {
    cbxCZQ->showPopup();
}

void TfmMain::cxImage1DblClick() {
    cxImage1->setStretched(!cxImage1->stretched());
}

void TfmMain::actHelpExecute() {
    fmWait->ShowChmHelp("系统使用简介");
}

void TfmMain::actReportDesignExecute() {
    hestova::openWindow(hestova::ribbonAction("actReportDesign"), this, [](QWidget* owner, int) {
        return std::make_unique<zv::report::ReportDesigner>(DM->frxReportRK, hestova::programPath("qz/print"),
                                                            owner);
    });
}

void TfmMain::actionTriggered(const hestova::RibbonAction& action) {
    zv::forms::guardOpening(this, [&] {
        // Actions flagged LoadBranchFirst read the branch again before they run.
        if (action.has(hestova::LoadBranchFirst))
            fmWait->LoadBranch();
        // Five action names have handlers of their own; every other action opens its window
        // through openWindow.
        if (action.name == "actHelp")
            actHelpExecute();
        else if (action.name == "actReportDesign")
            actReportDesignExecute();
        else if (action.name == "actRKFP")
            actRKFPExecute(action);
        else if (action.name == "actRKTP")
            actRKTPExecute();
        else if (action.name == "actTestPrint")
            actTestPrintExecute();
        else
            hestova::openWindow(action, this);
    });
}

void TfmMain::actRKFPExecute(const hestova::RibbonAction& action) {
    // With [登录] 开发票 set to "1", invoicing needs the tax-control program running; otherwise it
    // needs the network invoicing client. A result of 0 from IsProcessRunning stops the window
    // from opening.
    if (fmWait->IniReadString("登录", "开发票", "0") == "1") {
        if (fmWait->IsProcessRunning("TaxCom.exe") == 0) {
            zv::forms::showMessage(this, "请先启动税控开票软件并设置成联动开票。");
            return;
        }
    } else if (fmWait->IsProcessRunning("NetInvoiceClient.exe") == 0) {
        zv::forms::showMessage(this, "请先启动网络开票软件并以开票员登录。");
        return;
    }
    hestova::openWindow(action, this);
}

void TfmMain::actRKTPExecute() {
    if (fmWait->IsProcessRunning("TaxCom.exe") == 0)
        zv::forms::showMessage(this, "请先启动税控开票软件并设置成联动开票。");
}
