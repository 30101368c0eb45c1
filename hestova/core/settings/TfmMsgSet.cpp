/*
 * Edits the SMS settings: the modem's COM port lives in the ini file through fmWait, and the
 * receiving and monitoring number lists live in sysvexo rows keyed by kSmsNumbers and
 * kSmsMonitorNumbers. On the first show, FormShow reads the port, makes sure both rows exist,
 * fills the two number boxes and enables Save only for users with module right 2 or more. Save
 * checks the numbers, updates both rows in one retried transaction, then writes the port. Test
 * sends a fixed message to the receiving numbers through the port currently in the box, so it
 * works before anything is saved.
 */
#include "TfmMsgSet.h"

#include "SmsSending.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"
#include "odbc/transaction_retry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using hestova::qv;

namespace {

// The two parameter codes whose rows FormShow makes sure exist, inserted in this order.
constexpr int kNumberLists[] = {hestova::kSmsNumbers, hestova::kSmsMonitorNumbers};

} // namespace

TfmMsgSet::TfmMsgSet(QWidget* owner) : QDialog(owner) {
    setObjectName("fmMsgSet");
    setWindowTitle("短信设置");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    edtMsgPort = new QComboBox(this);
    edtMsgPort->setObjectName("edtMsgPort");
    edtMsgPort->setEditable(true);
    // Ports 1 to 12 are offered, but the box is editable, so any integer can be typed;
    // makeNumberBox below makes it an integer box, which checkNumberBoxes enforces before Save and
    // Test act.
    for (int port = 1; port <= 12; ++port)
        edtMsgPort->addItem(QString::number(port));
    edtMob1 = new QLineEdit(this);
    edtMob1->setObjectName("edtMob1");
    edtMob1->setMinimumWidth(360);
    edtMob1->setPlaceholderText("多个手机号用分号(;)隔开，最多10个");
    edtMob2 = new QLineEdit(this);
    edtMob2->setObjectName("edtMob2");
    form->addRow("短信COM端口：", edtMsgPort);
    form->addRow("接收短信手机：", edtMob1);
    form->addRow("短信监视手机：", edtMob2);
    zv::forms::makeNumberBox(edtMsgPort, zv::forms::NumberKind::Integer, "短信COM端口");

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    btnSave = new QPushButton("保存", this);
    btnSave->setObjectName("btnSave");
    cxButton1 = new QPushButton("测试", this);
    cxButton1->setObjectName("cxButton1");
    buttons->addWidget(btnSave);
    buttons->addWidget(cxButton1);
    connect(btnSave, &QPushButton::clicked, this, &TfmMsgSet::btnSaveClick);
    connect(cxButton1, &QPushButton::clicked, this, &TfmMsgSet::cxButton1Click);
}

void TfmMsgSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // shown_ makes FormShow run only on the first show, so hiding and reshowing the dialog does
    // not reload the boxes over unsaved edits.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfmMsgSet::FormShow() {
    zv::forms::guardWindowShow(*this, [this] {
        // "8" is shown when the ini file has no [短信] msgPort key.
        edtMsgPort->setEditText(fmWait->IniReadString("短信", "msgPort", "8"));
        // Only a missing row is added, so that the rows never multiply.
        zv::odbc::withTransactionRetry(
            DM->ado,
            [](int) {
                // Each insert writes the placeholder content 'xx'; the duplicate-key retry reruns
                // the block if another session inserts the same code between the check and the
                // insert, and on that rerun the not-exists test skips it.
                for (int code : kNumberLists)
                    DM->ado.exec("insert into sysvexo(code,content) select ?,'xx' from dual "
                                 "where not exists (select 1 from sysvexo where code=?)",
                                 {std::int64_t{code}, std::int64_t{code}});
            },
            zv::odbc::RetryPolicy{.retryOnDuplicateKey = true, .serializeOn = {}});
        // Read only after the rows are ensured, so both codes have a row to read from.
        edtMob1->setText(hestova::readSystemParameter(hestova::kSmsNumbers));
        edtMob2->setText(hestova::readSystemParameter(hestova::kSmsMonitorNumbers));
        // Only Save depends on the right; Test stays enabled for every user.
        btnSave->setEnabled(fmMain->GetModuleRight("Sys_vexo") >= 2);
    });
}

void TfmMsgSet::btnSaveClick() {
    zv::forms::guard(this, [this] {
        if (!zv::forms::checkNumberBoxes(this))
            return;
        // A number the modem cannot dial is told now, not when a report is sent.
        static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9]+$"));
        // Only the receiving list is checked; the monitoring list is stored as typed.
        for (const QString& number : hestova::splitMobileNumbers(edtMob1->text()).numbers)
            if (!dialable.match(number).hasMatch()) {
                zv::forms::showMessage(this, "“接收短信手机”中的“" + number + "”不是手机号码！");
                edtMob1->setFocus();
                return;
            }
        // Both updates run inside the same withTransactionRetry call, and the port is written to
        // the ini only after it returns.
        zv::odbc::withTransactionRetry(DM->ado, [this](int) {
            DM->ado.exec("update sysvexo set content=? where code=?",
                         {qv(edtMob1->text()), std::int64_t{hestova::kSmsNumbers}});
            DM->ado.exec("update sysvexo set content=? where code=?",
                         {qv(edtMob2->text()), std::int64_t{hestova::kSmsMonitorNumbers}});
        });
        fmWait->IniWriteString("短信", "msgPort", edtMsgPort->currentText().trimmed());
        // The full text is still stored; this only warns that messages go to the first ten numbers
        // that splitMobileNumbers keeps.
        if (hestova::splitMobileNumbers(edtMob1->text()).truncated)
            zv::forms::showMessage(this, "接收短信手机超过10个，短信只发给前10个手机。");
        zv::forms::showMessage(this, "保存成功！");
    });
}

void TfmMsgSet::cxButton1Click() {
    zv::forms::guard(this, [this] {
        if (!zv::forms::checkNumberBoxes(this))
            return;
        // Uses the port and numbers as they stand in the boxes, not the saved values, and asks for
        // a result box for each number.
        hestova::sendShortMessages(this, hestova::smsPort(edtMsgPort->currentText()),
                                   hestova::splitMobileNumbers(edtMob1->text()).numbers,
                                   "Hello, 短信发送测试！", hestova::SmsResultBoxes::EachNumber);
    });
}
