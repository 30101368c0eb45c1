/*
 * Shows the inbound voucher detail window, read from v_foodin with the columns of the current
 * price mode. It adds a settlement reprint, which is either requested or printed at once as the
 * loaded actions allow, and a print log. It shows any invoice being issued for the voucher and
 * reprices it as moisture is chosen or typed. Before a reprint that some roles may perform at
 * once, their approval is recorded through the engine as an own request.
 */
#include "TfmPZ2.h"

#include "InboundVoucherColumns.h"
#include "InvoiceRequest.h"
#include "InvoiceSupport.h"
#include "PriceLookup.h"
#include "SettlementRecord.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "VoucherKinds.h"
#include "WindowOpener.h"
#include "forms/box_focus.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"
#include "forms/number_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>

namespace hestova::workflows {

TfmPZ2::TfmPZ2(QWidget* owner) : VoucherDetailBase(inboundDetail(), owner) {
    actReJS = addButton("actReJS", "申请结算复打", [this] { actReJSExecute(); });
    actLog_Print = addButton("actLog_Print", "查看打印记录", [this] { actLog_PrintExecute(); });
    cbTP = new QCheckBox("退票", this);
    cbTP->setObjectName("cbTP");
    // Kept hidden; afterLoad enables it only when an invoice number is shown and a settlement
    // reprint is allowed.
    cbTP->hide();
    lblIssuing = new QLabel(this);
    lblIssuing->setObjectName("lblIssuing");
    lblIssuing->setWordWrap(true);
    lblIssuing->hide();
    // Placed at the foot of the layout; afterLoad fills it and shows it only while an invoice is
    // being issued.
    layout()->addWidget(lblIssuing);

    QComboBox* moisture = list("edtSF");
    zv::forms::onChosen(moisture, this,
                        [this](const QString&) { zv::forms::guard(this, [this] { RecomputePrice(); }); });
    zv::forms::onLeave(moisture, this, [this] { edtSFExit(); });
}

QString TfmPZ2::selectStatement() const {
    return "select " + inboundVoucherColumns(fmMain->PriceMode) + "from v_foodin where 分厂=? and 凭证号=?";
}

void TfmPZ2::afterLoad(const DetailActions& actions) {
    actReJS->setEnabled(actions.settlementReprint);
    // actReJSExecute tells a request from a direct reprint by this text.
    actReJS->setText(actions.settlementReprintDirect ? "结算复打" : "申请结算复打");
    actLog_Print->setEnabled(actions.printLog);
    cbTP->setEnabled(!shown("发票号").isEmpty() && actions.settlementReprint);
    const std::optional<QString> issuing = invoice::invoiceBeingIssued({qv(Branch), VoucherNo.toLongLong()});
    lblIssuing->setText(issuing.value_or(QString()));
    lblIssuing->setVisible(issuing.has_value());
}

QString TfmPZ2::deletionText() {
    return "质检单号：" + shown("检验单号") + "," + shown("姓名");
}

void TfmPZ2::ApproveOwnRequest(RequestKind kind) {
    engine().approveOwn(voucher(), kind, fmMain->UserName);
}

void TfmPZ2::beforeDirectReprint() {
    // Only a user with the 皮重员 role has an approved own request recorded before the direct
    // reprint; others reprint without one.
    if (fmWait->UserHasRole("皮重员"))
        ApproveOwnRequest(RequestKind::VoucherReprint);
}

void TfmPZ2::printVoucher(const FlowStage& stage) {
    // The dual gross voucher is printed only when all four hold: the stage's switch is the inbound
    // gross print and is on, the ini 报表打印 is "1", and 收购性质 is the reserve nature. Every other case
    // takes the base printing.
    if (stage.printSwitch == kPrintInboundGross && isSwitchOn(stage.printSwitch) &&
        fmWait->IniReadString("登录", "报表打印", "0") == "1" &&
        shown("收购性质") == QString::fromUtf8(reserveNature.data(), reserveNature.size())) {
        fmWait->PrintGrossVoucherDual(VoucherNo);
        return;
    }
    VoucherDetailBase::printVoucher(stage);
}

bool TfmPZ2::requestable() {
    return moistureGivesPrice(this, list("edtSF"), row(), fmMain->PriceMode);
}

void TfmPZ2::RecomputePrice() {
    // Nothing is priced without an active row or while the moisture box holds no number.
    if (!row().active() || !zv::forms::holdsNumber(list("edtSF")))
        return;
    PriceInputs inputs{shown("原粮品名").trimmed(),
                       shown("收购性质").trimmed(),
                       shown("水分").trimmed(),
                       shown("等级"),
                       row().fieldByName("水分").asDecimal(),
                       fmMain->PriceMode};
    inputs.allowanceOrZero = true;
    // Every looked-up value is written back into its column through setColumn.
    applyPriceLookup(inputs, this,
                     [this](const char* column, const zv::odbc::Value& value) { setColumn(column, value); });
}

// A typed moisture, as it is left; one chosen from the list is priced as it is chosen.
void TfmPZ2::edtSFExit() {
    zv::forms::guard(this, [this] {
        // A moisture shown as a list choice was already priced when it was chosen, so it is
        // skipped here.
        if (!row().active() || !zv::forms::holdsNumber(list("edtSF")) ||
            zv::forms::showsChoice(list("edtSF")))
            return;
        // With the fixed-moisture switch on, a typed moisture missing from foodwet is refused and
        // cleared, and no price is computed.
        if (isSwitchOn(kFixedMoisture) &&
            fmWait->QueryValue("select 水分 from foodwet where 水分=?", {toDecimalDef(shown("水分"))})
                .isEmpty()) {
            zv::forms::showMessage(this, "水分输入有误，必须输入库中已有的水分！");
            setColumn("水分", zv::odbc::Value());
            return;
        }
        RecomputePrice();
    });
}

void TfmPZ2::actReJSExecute() {
    // Disabled at once, so it cannot be pressed again while this run is under way.
    actReJS->setEnabled(false);
    if (actReJS->text() == "申请结算复打") {
        SubmitRequest(RequestKind::SettlementReprint, requestKindName(RequestKind::SettlementReprint));
        return;
    }
    // Only a 结算员 has an approved own request recorded; the print below runs for any user.
    if (fmWait->UserHasRole("结算员"))
        ApproveOwnRequest(RequestKind::SettlementReprint);
    const zv::odbc::Params key{qv(Branch), VoucherNo.toLongLong()};
    // The work runs under the settlement lock of this voucher; it returns whether the output was
    // made and calls beforeOutput through the print functions.
    underSettlementLock(this, key, "结算复打", [&](const std::function<void()>& beforeOutput) {
        const QString unloadingRate =
            fmWait->QueryValue("select 卸车费标准 from foodin where 分厂=? and 凭证号=?", key);
        // When the sysvexo setting with code 1101 holds "1", the settlement is printed instead of
        // an invoice.
        if (fmWait->QueryValue("select content from sysvexo where code=1101") == "1")
            return fmWait->PrintSettlement(VoucherNo, Branch, shown("收购性质"), unloadingRate, beforeOutput);
        const QString invoiceNumber =
            fmWait->QueryValue("select 发票号 from foodin where 分厂=? and 凭证号=?", key);
        // An invoice number already stored means an invoice was printed; declining the question
        // ends the run with false.
        if (!invoiceNumber.isEmpty() &&
            !requestAsked("已经打印过发票，票号是：" + invoiceNumber + "确信要重新打印？"))
            return false;
        // The reprint counts as done only when PrintInvoice returns 1.
        return fmWait->PrintInvoice(VoucherNo, Branch, invoice::IssueInvoice, {std::nullopt, true},
                                    beforeOutput) == 1;
    });
}

void TfmPZ2::actLog_PrintExecute() {
    // The log window is given this voucher's number and branch.
    openWindowClass("TfmLog_Print", "打印记录", this, {{"VoucherNo", VoucherNo}, {"Branch", Branch}});
}

} // namespace hestova::workflows
