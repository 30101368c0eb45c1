#include "TfmRKJS2.h"

#include "HelpActions.h"
#include "InvoiceRequest.h"
#include "SettledVoucherPanel.h"
#include "SettlementStep.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "VoucherSearch.h"
#include "WeighingListBase.h"
#include "WindowButtons.h"
#include "forms/dialogs.h"
#include "odbc/transaction_retry.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hestova::workflows {
namespace {

const QString kNotWaiting = QStringLiteral("提示：没有该凭证号或者该凭证号已经结算！");

// Held while this terminal settles a voucher: another terminal is turned away at once instead of
// printing a second voucher or invoice for it.
class SettlementLock {
public:
    explicit SettlementLock(const zv::odbc::Params& key)
        : name_("settle/" + key.at(0).toText() + "/" + key.at(1).toText()) {
        held_ = DM->ado.queryText("select get_lock(concat(database(),'/',?), 0)", {name_}) == "1";
    }
    ~SettlementLock() {
        if (!held_)
            return;
        try {
            DM->ado.queryText("select release_lock(concat(database(),'/',?))", {name_});
        } catch (const std::exception&) {
            // A lost connection has released the lock already.
        }
    }
    SettlementLock(const SettlementLock&) = delete;
    SettlementLock& operator=(const SettlementLock&) = delete;

    bool held() const { return held_; }

private:
    std::string name_;
    bool held_ = false;
};

// The settlement stamps (time, clerk, terminal) of a voucher waiting at flow state 3, put back as
// they were unless the settlement is kept.
class SettlementStamp {
public:
    explicit SettlementStamp(zv::odbc::Params key) : key_(std::move(key)) {
        zv::odbc::withTransactionRetry(DM->ado, [&](int) {
            stamped_ = false;
            const zv::odbc::ResultSet before =
                DM->ado.query("select 结算时间,结算员,结算MAC from foodin where 分厂=? and 凭证号=? and "
                              "流程号=3 for update",
                              key_);
            if (before.rows.empty())
                return;
            previous_ = before.rows.front();
            zv::odbc::Params params{qv(fmMain->UserName), qv(fmMain->TerminalMac)};
            params.insert(params.end(), key_.begin(), key_.end());
            stamped_ = DM->ado.exec("update foodin set 结算时间=now(),结算员=?,结算MAC=? "
                                    "where 分厂=? and 凭证号=? and 流程号=3",
                                    params) > 0;
        });
    }
    ~SettlementStamp() {
        if (!stamped_ || kept_)
            return;
        try {
            zv::odbc::Params params(previous_.begin(), previous_.end());
            params.insert(params.end(), key_.begin(), key_.end());
            zv::odbc::withTransactionRetry(DM->ado, [&](int) {
                DM->ado.exec(
                    "update foodin set 结算时间=?,结算员=?,结算MAC=? where 分厂=? and 凭证号=? and 流程号=3",
                    params);
            });
        } catch (const std::exception&) {
            // The failure that ends the settlement is reported already.
        }
    }
    SettlementStamp(const SettlementStamp&) = delete;
    SettlementStamp& operator=(const SettlementStamp&) = delete;

    bool stamped() const { return stamped_; }
    void keep() { kept_ = true; }

private:
    zv::odbc::Params key_;
    zv::odbc::Row previous_;
    bool stamped_ = false;
    bool kept_ = false;
};

zv::odbc::Params voucherKey(const QString& branch, const QString& number) {
    return {qv(branch), zv::odbc::Value(static_cast<qint64>(number.toLongLong()))};
}

} // namespace

TfmRKJS2::TfmRKJS2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
    : QDialog(opener), VoucherNo(QString::number(voucher.number)), VoucherBranch(voucher.branch),
      OpenedFrom(openedFrom), qr(DM->ado) {
    setObjectName("TfmRKJS2");
    setWindowTitle("入库结算");
    resize(1100, 560);

    edtCorp2 = new QComboBox(this);
    edtCorp2->setObjectName("edtCorp2");
    edtCorp2->addItem(voucher.branch);
    const SearchControls search = addSearchControls(this, inboundSettlementStep(), "btnfind");
    edtCondition = search.condition;
    edtValue = search.value;
    btnfind = search.button;
    auto* searchRow = new QHBoxLayout;
    const std::pair<const char*, QWidget*> labelled[] = {
        {"分厂：", edtCorp2}, {"条件：", edtCondition}, {"值：", edtValue}};
    for (const auto& [label, widget] : labelled) {
        searchRow->addWidget(new QLabel(label, this));
        searchRow->addWidget(widget);
    }
    searchRow->addWidget(btnfind);
    searchRow->addStretch();

    panel = new SettledVoucherPanel(this);

    actConfirm = new QAction("确认并打印发票", this);
    actConfirm->setObjectName("actConfirm");
    btnPZLook = makeButton(this, "btnPZLook", "查看凭证");
    btnConfirm = makeButton(this, "btnConfirm", actConfirm->text());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPZLook);
    buttons->addWidget(btnConfirm);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    connect(actConfirm, &QAction::changed, btnConfirm, [this] {
        btnConfirm->setText(actConfirm->text());
        btnConfirm->setEnabled(actConfirm->isEnabled());
    });
    connect(btnConfirm, &QPushButton::clicked, actConfirm, &QAction::trigger);
    connect(actConfirm, &QAction::triggered, this,
            [this] { zv::forms::guard(this, [this] { actConfirmExecute(); }); });
    connect(btnfind, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { btnfindClick(); }); });
    connect(btnPZLook, &QPushButton::clicked, this,
            [this] { zv::forms::guard(this, [this] { actPZLookExecute(); }); });
    addHelpActions(this, inboundSettlementStep().flow.helpArea);
}

QLineEdit* TfmRKJS2::field(const char* control) const {
    return panel->field(control);
}

void TfmRKJS2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!std::exchange(shown_, true))
        zv::forms::guard(this, [this] { FormShow(); });
}

void TfmRKJS2::FormShow() {
    ShowRecord(VoucherNo, VoucherBranch);
    ShowSettlementText();
    if (fmMain->GetModuleRight("RKJS") < 2)
        btnConfirm->hide();
    fmWait->FillComboAll("select distinct 分厂 from foodin", edtCorp2);
    if (edtCorp2->findText(VoucherBranch) < 0)
        edtCorp2->addItem(VoucherBranch);
    edtCorp2->setCurrentText(VoucherBranch);
}

void TfmRKJS2::ShowRecord(const QString& voucherNumber, const QString& branch) {
    if (voucherNumber.isEmpty())
        return;
    qr.open("select * from v_foodin_rkjs1 where 分厂=? and 凭证号=?", voucherKey(branch, voucherNumber));
    panel->showVoucher(qr);
    const bool printsVoucher = fmWait->QueryValue("select content from sysvexo where code=1101") == "1";
    actConfirm->setText(printsVoucher ? "确认并打印" : "确认并打印发票");
}

void TfmRKJS2::ShowSettlementText() {
    if (field("edtPZH")->text().isEmpty())
        return;
    UnloadRate = field("edtXCBZ")->text();
    panel->explain();
}

void TfmRKJS2::btnfindClick() {
    Statement statement = listStatement(inboundSettlementStep(), edtCorp2->currentText());
    addVoucherCondition(statement, inboundSettlementStep(), edtCondition->currentText(), edtValue->text());
    qr.open(statement.sql, statement.params);
    if (qr.isEmpty()) {
        zv::forms::showMessage(this, kNotWaiting);
        actConfirm->setEnabled(false);
        return;
    }
    VoucherNo = QString::fromStdString(qr.fieldByName("凭证号").asText());
    VoucherBranch = QString::fromStdString(qr.fieldByName("分厂").asText());
    ShowRecord(VoucherNo, VoucherBranch);
    ShowSettlementText();
    actConfirm->setEnabled(true);
}

void TfmRKJS2::actPZLookExecute() {
    const QString number = field("edtPZH")->text();
    if (number.isEmpty())
        return;
    openWindowClass("TfmPZ2", "查看凭证", this,
                    {{"VoucherNo", number}, {"Branch", field("edtCorp")->text()}});
}

void TfmRKJS2::actConfirmExecute() {
    fmWait->LoadBranch();
    if (fmMain->Branch != field("edtCorp")->text()) {
        zv::forms::showMessage(this, "缺省的分厂和该记录的分厂不一致！");
        return;
    }
    actConfirm->setEnabled(false);
    const QString number = field("edtPZH")->text();
    const zv::odbc::Params key = voucherKey(fmMain->Branch, number);
    const SettlementLock lock(key);
    if (!lock.held()) {
        zv::forms::showMessage(this, "该凭证正在其他终端结算，请稍后再试！");
        return;
    }
    const zv::odbc::ResultSet state =
        DM->ado.query("select 流程号,是否重打结算 from foodin where 分厂=? and 凭证号=?", key);
    const QString flowState = state.rows.empty() ? QString() : textOf(state.rows.front().at(0));
    const QString reprintRequest = state.rows.empty() ? QString() : textOf(state.rows.front().at(1));
    const bool printsVoucher = fmWait->QueryValue("select content from sysvexo where code=1101") == "1";
    bool finished = false;
    if (flowState == "3")
        finished = settle(number, printsVoucher);
    else if (flowState == "4" && reprintRequest == "批准")
        finished = reprint(number, printsVoucher);
    else
        zv::forms::showMessage(this, kNotWaiting);
    if (!finished)
        return;
    edtValue->clear();
    edtValue->setFocus();
    accept();
}

// Stamps, prints or invoices, then stores flow state 4, the upload mark and the seal together.
bool TfmRKJS2::settle(const QString& number, bool printsVoucher) {
    const QString branch = fmMain->Branch;
    const zv::odbc::Params key = voucherKey(branch, number);
    SettlementStamp stamp(key);
    if (!stamp.stamped()) {
        zv::forms::showMessage(this, kNotWaiting);
        return false;
    }
    const auto settled = [&] {
        DM->ado.exec("update foodin set 流程号=4,flag1=1 where 分厂=? and 凭证号=? and 流程号=3", key);
        fmWait->SealRecord(number.toLongLong(), 4);
    };
    if (printsVoucher) {
        if (!fmWait->PrintSettlement(number, branch, field("edtSGXZ")->text(), UnloadRate))
            return false;
        zv::odbc::withTransactionRetry(DM->ado, [&](int) { settled(); });
    } else if (fmWait->PrintInvoice(number, branch, invoice::IssueInvoice, settled) != 1) {
        return false;
    }
    stamp.keep();
    return true;
}

// An approved settlement reprint: the voucher or a new invoice, nothing else of the voucher changes
// but the request, which the print uses up.
bool TfmRKJS2::reprint(const QString& number, bool printsVoucher) {
    const QString branch = fmMain->Branch;
    if (printsVoucher)
        return fmWait->PrintSettlement(number, branch, field("edtSGXZ")->text(), UnloadRate);
    const zv::odbc::Params key = voucherKey(branch, number);
    return fmWait->PrintInvoice(number, branch, invoice::IssueInvoice, [&] {
        DM->ado.exec("update foodin set 是否重打结算='是' where 分厂=? and 凭证号=? and 是否重打结算='批准'",
                     key);
    }) == 1;
}

void TfmRKJS2::done(int result) {
    if (isVisible() && OpenedFrom == OpenedFromList) {
        if (const GlobalWindow<WeighingListBase> list("fmRKJS1"); list)
            zv::forms::guard(this, [&] { list->refreshFromWeighing(); });
    }
    QDialog::done(result);
}

} // namespace hestova::workflows
