/*
 * Hosts the voucher panel with a branch box, its own voucher search, a 查看凭证 button and a confirm
 * action whose work a subclass supplies through actConfirmExecute and showAndExplain. The first
 * show runs FormShow once; a search resets the shown voucher, completes any interrupted earlier
 * output, then shows the first matching row. confirmVoucher is the shared frame for confirming: it
 * checks the branch, disables the action, completes earlier outputs and runs the subclass's step
 * under the voucher's settlement lock, rewording lost-connection failures. Closing a window opened
 * from the step's list refreshes that list.
 */
#include "SettledVoucherWindow.h"

#include "CheckedSave.h"
#include "HelpActions.h"
#include "InvoiceSupport.h"
#include "SettledVoucherPanel.h"
#include "SettlementRecord.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "VoucherSearch.h"
#include "WeighingListBase.h"
#include "WindowButtons.h"
#include "forms/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hestova::workflows {

SettledVoucherWindow::SettledVoucherWindow(const WeighingStep& step, QWidget* opener,
                                           const VoucherKey& voucher, int openedFrom)
    : QDialog(opener), VoucherNo(QString::number(voucher.number)), VoucherBranch(voucher.branch),
      OpenedFrom(openedFrom), step_(step), qr(DM->ado) {
    setObjectName(step.window.windowClass);
    setWindowTitle(step.window.caption);
    resize(1100, 560);

    edtCorp2 = new QComboBox(this);
    edtCorp2->setObjectName("edtCorp2");
    // Until FormShow fills it, the branch box holds only the voucher's own branch.
    edtCorp2->addItem(voucher.branch);
    const SearchControls search = addSearchControls(this, step, "btnfind");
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

    // actConfirm carries the confirm state: the lambda below copies its text and enabled flag onto
    // btnConfirm and a click on the button triggers it, so enabling or disabling the action drives
    // the button.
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
    addHelpActions(this, step.flow.helpArea);
}

QLineEdit* SettledVoucherWindow::field(const char* control) const {
    return panel->field(control);
}

void SettledVoucherWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange returns the old flag, so FormShow runs on the first show only, not when the
    // dialog is shown again.
    if (!std::exchange(shown_, true))
        zv::forms::guardWindowShow(*this, [this] { FormShow(); });
}

void SettledVoucherWindow::FormShow() {
    showAndExplain();
    // A right level below 2 on RKJS hides only the button; actConfirm is left as it is.
    if (fmMain->GetModuleRight("RKJS") < 2)
        btnConfirm->hide();
    fmWait->FillComboAll("select distinct 分厂 from foodin", edtCorp2);
    // The voucher's branch is added when the filled list lacks it, so setCurrentText can select
    // it.
    if (edtCorp2->findText(VoucherBranch) < 0)
        edtCorp2->addItem(VoucherBranch);
    edtCorp2->setCurrentText(VoucherBranch);
}

void SettledVoucherWindow::showFrom(const char* view, const QString& voucherNumber, const QString& branch) {
    if (voucherNumber.isEmpty())
        return;
    // The view name is spliced into the SQL text while branch and number are bound; voucherKey
    // makes the number an integer.
    qr.open(std::string("select * from ") + view + " where 分厂=? and 凭证号=?",
            voucherKey(branch, voucherNumber));
    panel->showVoucher(qr);
}

void SettledVoucherWindow::explainShown() {
    if (!field("edtPZH")->text().isEmpty())
        panel->explain();
}

void SettledVoucherWindow::btnfindClick() {
    // 确认 and 查看凭证 act only on a voucher that this search shows: none until it finds one.
    actConfirm->setEnabled(false);
    VoucherNo.clear();
    VoucherBranch.clear();
    panel->clear();
    // Earlier interrupted outputs are completed before the search so it sees their results; their
    // note is held back to join the messages below. If this throws, the window stays reset with
    // nothing shown.
    const std::optional<QString> finished = finishEarlierOutputs();
    Statement statement = branchStatement(step_, edtCorp2->currentText());
    addVoucherCondition(statement, step_, edtCondition->currentText(), edtValue->text());
    qr.open(statement.sql, statement.params);
    // No row: the not-waiting hint, preceded by the note of any earlier output just completed.
    if (qr.isEmpty()) {
        zv::forms::showMessage(this, finished ? *finished + "\n" + kNotWaiting : kNotWaiting);
        return;
    }
    // Only the first row of the result becomes the window's voucher.
    VoucherNo = QString::fromStdString(qr.fieldByName("凭证号").asText());
    VoucherBranch = QString::fromStdString(qr.fieldByName("分厂").asText());
    const QString warning = inexactHitWarning(step_, edtCondition->currentText(), edtValue->text(), qr);
    showAndExplain();
    // One box: the earlier output finished, and which voucher is shown when it may not be the one named.
    QStringList told;
    if (finished)
        told << *finished;
    if (!warning.isEmpty())
        told << warning;
    if (!told.isEmpty())
        zv::forms::showMessage(this, told.join('\n'));
    // Reached only after a hit, so a search enables confirming only while it shows a voucher.
    actConfirm->setEnabled(true);
}

void SettledVoucherWindow::actPZLookExecute() {
    // Uses the shown fields rather than VoucherNo and VoucherBranch; nothing when no voucher is
    // shown.
    const QString number = field("edtPZH")->text();
    if (number.isEmpty())
        return;
    openWindowClass("TfmPZ2", "查看凭证", this,
                    {{"VoucherNo", number}, {"Branch", field("edtCorp")->text()}});
}

bool SettledVoucherWindow::confirmVoucher(const char* column,
                                          const std::function<bool(const Confirmation&)>& carryOut) {
    // LoadBranch refreshes fmMain->Branch before the comparison; after it, the key built from
    // fmMain->Branch names the shown voucher.
    fmWait->LoadBranch();
    if (fmMain->Branch != field("edtCorp")->text()) {
        zv::forms::showMessage(this, "缺省的分厂和该记录的分厂不一致！");
        return false;
    }
    // Each false return below and a caught LostSaveMessage re-enable it; after success it stays
    // disabled until the next successful search.
    actConfirm->setEnabled(false);
    const QString number = field("edtPZH")->text();
    const zv::odbc::Params key = voucherKey(fmMain->Branch, number);
    const QString work = step_.weighing == Weighing::Invoicing ? "开票" : "结算";
    bool done = false;
    try {
        // underSettlementLock checks again; this first check words its message for this window.
        if (const auto finished = finishEarlierOutputs()) {
            // Another voucher's step, or this one's: the clerk looks at the window and presses again.
            zv::forms::showMessage(this,
                                   *finished + "\n本次没有" + work + "：请核对窗口中的凭证后再次点击确认。");
            actConfirm->setEnabled(true);
            return false;
        }
        done = underSettlementLock(this, key, work, [&](const std::function<void()>& beforeOutput) {
            // Reads 流程号 and the caller's column straight from foodin while the lock is held; with
            // no row both texts are empty.
            const zv::odbc::ResultSet state = DM->ado.query(
                std::string("select 流程号,") + column + " from foodin where 分厂=? and 凭证号=?", key);
            const auto text = [&](std::size_t i) {
                return state.rows.empty() ? QString() : textOf(state.rows.front().at(i));
            };
            return carryOut({number, text(0), text(1), beforeOutput});
        });
    } catch (const LostSaveMessage& lost) {
        // The box asks to press 确认 again, in the window's words.
        actConfirm->setEnabled(true);
        // A save known not stored and one that may be stored get different wording; any other
        // LostSaveMessage is rethrown unchanged.
        if (dynamic_cast<const SaveNotStored*>(&lost))
            throw LostSaveMessage(
                ("确认时与数据库的连接中断，经核对本次没有" + work + "，也没有打印。请再次点击确认。")
                    .toStdString());
        if (const auto* away = dynamic_cast<const SaveMayBeStored*>(&lost))
            throw LostSaveMessage(
                ("确认时与数据库的连接中断，本次" + work +
                 "可能已经完成。请在网络和数据库服务器恢复后再次点击确认：程序会先核对，不会重复" + work +
                 "，也不会重复开票。" + (away->note().isEmpty() ? QString() : "\n" + away->note()))
                    .toStdString());
        throw;
    }
    if (!done) {
        // The voucher still waits: the clerk may press again (after a box that asks to).
        actConfirm->setEnabled(true);
        return false;
    }
    // Clearing and focusing the search value readies the window for the next voucher.
    edtValue->clear();
    edtValue->setFocus();
    return true;
}

void SettledVoucherWindow::done(int result) {
    // The list is refreshed only if this window is visible, was opened from the list, and the
    // global list window exists.
    if (isVisible() && OpenedFrom == OpenedFromList) {
        if (const GlobalWindow<WeighingListBase> list(step_.listInstance); list)
            zv::forms::guard(this, [&] { list->refreshFromWeighing(); });
    }
    QDialog::done(result);
}

} // namespace hestova::workflows
