// The electronic invoice through the controls of the network invoicing software.
#include "ElectronicInvoice.h"
#include "InvoiceSupport.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "netinvoice/TNetInvoiceControls.h"

#include <QDate>

namespace {

// The result code of a call that the network invoicing software did not answer in time.
constexpr const char* kNoAnswerCode = "9998";
// The result code of a call whose control failed once the request may have left.
constexpr const char* kControlFailedAfterSendCode = "9996";

// The reply's message, or its code when it brings none.
QString failureText(const QString& reply, const QString& failed) {
    // A parsed message wins; otherwise `failed` is followed by the JG_DM code after a full-width
    // colon, e.g. "开票不成功" and code 9995 give "开票不成功：9995", and no code gives `failed` alone.
    const QString message = fmWait->InvoiceReplyMessage(reply);
    if (!message.isEmpty())
        return message;
    const QString code =
        QString::fromStdString(hestova::invoice::replyValue(reply.toStdString(), "JG_DM").value_or(""));
    return failed + (code.isEmpty() ? QString() : "：" + code);
}

} // namespace

// Both controls are made together; if either constructor throws, both are reset, so a later call
// retries both.
bool TfmWait::CreateElectronicInvoiceControls() {
    if (PreInvCom1 && NetInvCom1)
        return true;
    try {
        PreInvCom1 = std::make_unique<TPreInvCom>();
        NetInvCom1 = std::make_unique<TNetInvCom>();
    } catch (const NetInvoiceControlError&) {
        PreInvCom1.reset();
        NetInvCom1.reset();
        return false;
    }
    return true;
}

// A packing failure answers code 9995: nothing was sent, so callers treat it as a plain failure.
// Any control error after packing answers 9996, which IssueElectronicInvoice treats as an unknown
// outcome. The first 16 characters of the reply are skipped before unpacking; a shorter reply
// yields empty text.
QString TfmWait::callInvoiceService(const QString& service, const QString& request) {
    std::u16string packed;
    try {
        packed = PreInvCom1->PackRequest(request.toStdU16String());
    } catch (const NetInvoiceControlError&) {
        return "<JG_DM>9995</JG_DM><JG_MS>网络开票控件调用失败，不能开票！</JG_MS>";
    }
    try {
        const QString length = QString::number(QString::fromStdU16String(packed).trimmed().size());
        std::u16string reply;
        {
            // Scoped to the call alone, so the progress window closes before the reply is
            // unpacked.
            const hestova::invoice::WaitingForInvoicing waiting("正在等待网络开票软件……");
            reply = NetInvCom1->CallService(u"1.0", service.toStdU16String(), u"03", length.toStdU16String(),
                                            packed);
        }
        return QString::fromStdU16String(
            PreInvCom1->UnpackReply(reply.substr(std::min<std::size_t>(16, reply.size()))));
    } catch (const NetInvoiceControlError&) {
        return "<JG_DM>" + QString(kControlFailedAfterSendCode) +
               "</JG_DM><JG_MS>网络开票控件调用失败，不能开票！</JG_MS>";
    }
}

// Every refusal before beforeIssue leaves nothing changed: the number must parse, no mark may be
// pending, and the controls and current invoice must be available.
bool TfmWait::IssueElectronicInvoice(const QString& voucherNumber,
                                     const hestova::invoice::InvoiceAlong& along,
                                     const std::function<void()>& beforeIssue) {
    bool numeric = false;
    const qint64 number = voucherNumber.trimmed().toLongLong(&numeric);
    if (!numeric) {
        zv::forms::showMessage(this, "凭证号无效：" + voucherNumber);
        return false;
    }
    const zv::odbc::Params key{hestova::qv(fmMain->Branch), number};
    if (const auto issuing = hestova::invoice::invoiceBeingIssued(key)) {
        zv::forms::showMessage(this, *issuing);
        return false;
    }
    if (!CreateElectronicInvoiceControls()) {
        zv::forms::showMessage(this, "网络开票控件没有注册，不能开票！");
        return false;
    }
    const QString query = callInvoiceService("QUERY_CUR_INV_NO",
                                             QString::fromStdString(hestova::invoice::kCurrentInvoiceQuery));
    if (!IsInvoiceReplyOk(query)) {
        zv::forms::showMessage(this, failureText(query, "读取当前发票号码不成功"));
        return false;
    }
    // These members feed BuildInvoiceRequest and the issue lambda, so both must be set before the
    // request is built.
    EInvoiceCode =
        QString::fromStdString(hestova::invoice::replyValue(query.toStdString(), "FP_DM").value_or(""));
    EInvoiceNumber =
        QString::fromStdString(hestova::invoice::replyValue(query.toStdString(), "FPHM").value_or(""));
    if (EInvoiceCode.isEmpty() || EInvoiceNumber.isEmpty()) {
        zv::forms::showMessage(this, "网络开票软件没有给出当前发票代码和号码，不能开票！");
        return false;
    }
    if (!BuildInvoiceRequest(voucherNumber))
        return false;
    if (beforeIssue)
        beforeIssue();

    // Used as the issue's output: codes 9998 and 9996 throw InvoiceOutcomeUnknown, so the mark
    // stays. Any other failure, 9995 included, is shown and returns nothing, and issueInvoice
    // takes the mark back.
    const auto issue = [&]() -> std::optional<hestova::invoice::InvoiceNumber> {
        const QString reply = callInvoiceService("INVOICE", EInvoiceRequest);
        // No answer in time, or a control that failed once the request may have left: the software may
        // issue it all the same.
        const auto code = hestova::invoice::replyValue(reply.toStdString(), "JG_DM");
        if (code == kNoAnswerCode || code == kControlFailedAfterSendCode)
            throw hestova::invoice::InvoiceOutcomeUnknown(
                ((code == kNoAnswerCode ? "网络开票软件没有应答" : "网络开票控件调用失败") +
                 QString("：电子发票") + EInvoiceNumber + "（代码" + EInvoiceCode +
                 "）可能已经开具，也可能没有。该凭证的开票挂在网络开票软件上，发票存入凭证之前不会为它再开票"
                 "。"
                 "请查看网络开票软件，再点击确认：程序会先向网络开票软件核对这张发票。")
                    .toStdString());
        if (!IsInvoiceReplyOk(reply)) {
            zv::forms::showMessage(this, failureText(reply, "开票不成功"));
            return std::nullopt;
        }
        // The software names the invoice it issued; the one asked for otherwise.
        const auto issued = [&](const char* tag, const QString& asked) {
            const QString value =
                QString::fromStdString(hestova::invoice::replyValue(reply.toStdString(), tag).value_or(""));
            return value.isEmpty() ? asked : value;
        };
        return hestova::invoice::InvoiceNumber{issued("FP_DM", EInvoiceCode).toStdString(),
                                               issued("FPHM", EInvoiceNumber).toStdString()};
    };
    const auto issuedText = [](const hestova::invoice::InvoiceNumber& invoice) {
        return "电子发票" + QString::fromStdString(invoice.number) + "（代码" +
               QString::fromStdString(invoice.code) + "）已经开具";
    };
    // The asked invoice is the one the current-number query reported; the verify type is "开票", and
    // the route is marked electronic.
    return hestova::invoice::issueInvoice({key,
                                           {EInvoiceCode.toStdString(), EInvoiceNumber.toStdString()},
                                           "开票",
                                           along,
                                           true,
                                           issue,
                                           issuedText});
}

// Without controls or a good query, the answer is no current invoice and true: an earlier request
// may still be waiting in the software.
hestova::invoice::SoftwareAnswer TfmWait::ElectronicInvoiceSoftware() {
    if (!CreateElectronicInvoiceControls())
        return {std::nullopt, true};
    const std::string reply =
        callInvoiceService("QUERY_CUR_INV_NO", QString::fromStdString(hestova::invoice::kCurrentInvoiceQuery))
            .toStdString();
    // The software serves one call at a time: one that tells its current invoice is done with earlier
    // calls; until it tells, an earlier request may still wait in it.
    if (!hestova::invoice::isReplyOk(reply))
        return {std::nullopt, true};
    return {hestova::invoice::InvoiceNumber{hestova::invoice::replyValue(reply, "FP_DM").value_or(""),
                                            hestova::invoice::replyValue(reply, "FPHM").value_or("")},
            false};
}

// The voucher number is parsed again without a check; IssueElectronicInvoice has validated it
// already. The request carries the price mode, the current code and number, and today's date as
// yyyy-MM-dd.
bool TfmWait::BuildInvoiceRequest(const QString& voucherNumber) {
    const hestova::VoucherRow row =
        hestova::invoice::voucherRow({hestova::qv(fmMain->Branch), voucherNumber.trimmed().toLongLong()});
    if (row.empty()) {
        zv::forms::showMessage(this, "提示：没有该凭证号！");
        return false;
    }
    try {
        EInvoiceRequest = QString::fromStdString(hestova::invoice::electronicInvoiceRequest(
            row, {fmMain->PriceMode.toStdString(), EInvoiceCode.toStdString(), EInvoiceNumber.toStdString(),
                  QDate::currentDate().toString("yyyy-MM-dd").toStdString()}));
    } catch (const hestova::invoice::InvoiceRefused& refused) {
        zv::forms::showMessage(this, QString::fromUtf8(refused.what()));
        return false;
    }
    return true;
}

bool TfmWait::IsInvoiceReplyOk(const QString& reply) const {
    return hestova::invoice::isReplyOk(reply.toStdString());
}

QString TfmWait::InvoiceReplyMessage(const QString& reply) const {
    return QString::fromStdString(hestova::invoice::replyMessage(reply.toStdString()));
}
