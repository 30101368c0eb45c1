// The purchase invoice through the invoice control that the service object hosts.
#include "InvoiceRequest.h"
#include "InvoiceSteps.h"
#include "InvoiceSupport.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "client/TQuillary.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/transaction_retry.h"

#include <QXmlStreamReader>

namespace {

using hestova::qv;
using hestova::invoice::InvoiceNumber;

// The control's message boxes, shown as the program's own.
class InvoiceControlUi final : public zv::com::IHostUi {
public:
    void ShowMessageBox(const char16_t* text, const char16_t* caption) noexcept override {
        show(text, caption);
    }
    void ShowAboutBox(const char16_t* text, const char16_t* caption) noexcept override {
        show(text, caption);
    }

private:
    static void show(const char16_t* text, const char16_t* caption) {
        try {
            zv::forms::messageBox(fmWait, QString::fromStdU16String(text),
                                  QString::fromStdU16String(caption));
        } catch (const std::exception&) {
            // A box that cannot be shown is not the control's business.
        }
    }
};

// PrntInv's statuses that leave the print unknown: the control gave up waiting for the tax software,
// or a restarted tax software failed the request its predecessor left unanswered.
constexpr TQuillary::LONG kControlTimeOut = 258;
constexpr TQuillary::LONG kTaxSoftwareRestarted = 57;

bool askToGoOn(const QString& question) {
    return zv::forms::messageBox(fmWait, question, "提醒", zv::forms::MB_YESNO | zv::forms::MB_ICONWARNING) ==
           zv::forms::IDYES;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The code and number of the document element of the reply of GetCurInv.
std::optional<InvoiceNumber> parseCurrentInvoice(const QString& reply) {
    QXmlStreamReader xml(reply);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement())
        return std::nullopt;
    const QXmlStreamAttributes attributes = xml.attributes();
    return hestova::invoice::currentInvoice(attributes.value("InvCode").toString().toStdString(),
                                            attributes.value("InvNo").toString().toStdString());
}

// The current invoice that the control reports (GetCurInv), with the status it returned.
std::optional<InvoiceNumber> currentInvoiceOf(TQuillary& control, TQuillary::LONG& status) {
    std::u16string reply;
    try {
        control.GetCurInv(reply, status);
    } catch (const quillary::ComError&) {
        status = -1;
    }
    return status == 1 ? parseCurrentInvoice(QString::fromStdU16String(reply)) : std::nullopt;
}

// The control's own words for the failure it returned, after a blank; nothing when it has none.
QString invoiceControlError(TQuillary& control, TQuillary::LONG status) {
    if (status <= 0)
        return {};
    std::u16string text;
    try {
        control.GetErrInf(text);
    } catch (const quillary::ComError&) {
        return {};
    }
    return text.empty() ? QString() : " " + QString::fromStdU16String(text);
}

} // namespace

bool TfmWait::CreateInvoiceControl() {
    if (p1)
        return true;
    static InvoiceControlUi ui;
    try {
        p1 = std::make_unique<TQuillary>();
    } catch (const quillary::ComError&) {
        return false;
    }
    p1->SetHostUi(&ui);
    return true;
}

hestova::invoice::SoftwareAnswer TfmWait::PrintedInvoiceSoftware() {
    if (!CreateInvoiceControl())
        return {std::nullopt, true};
    TQuillary::LONG status = -1;
    const std::optional<InvoiceNumber> current = currentInvoiceOf(*p1, status);
    // Ready only while attached, listening, with no print in progress and an invoice to offer. Not
    // ready with a current invoice, a print may still be in progress (not told apart from a software not
    // attached). With none, no print waits: the killed one went out with a current invoice, which the
    // software clears only when no blank is left (or the block is new, the print gone with the old one).
    bool ready = false;
    try {
        ready = p1->GetInterfaceState() == 1;
    } catch (const quillary::ComError&) {
    }
    const bool noCurrent = status == 0;
    return {current, !ready && !noCurrent, noCurrent};
}

int TfmWait::PrintInvoice(const QString& voucherNumber, const QString& branch, int type,
                          const hestova::invoice::InvoiceAlong& along,
                          const std::function<void()>& beforePrint) {
    bool numeric = false;
    const qint64 number = voucherNumber.trimmed().toLongLong(&numeric);
    if (!numeric) {
        zv::forms::showMessage(this, "凭证号无效：" + voucherNumber);
        return -1;
    }
    const zv::odbc::Params key{qv(branch), number};
    if (const auto issuing = hestova::invoice::invoiceBeingIssued(key)) {
        zv::forms::showMessage(this, *issuing);
        return -1;
    }

    std::optional<InvoiceNumber> reversed;
    if (type == hestova::invoice::VoidInvoice) {
        const QString issued = QueryValue("select 发票号 from foodin where 分厂=? and 凭证号=?", key);
        if (issued.isEmpty()) {
            zv::forms::showMessage(this, "该凭证号没有开过票！");
            return -1;
        }
        const QString code = QueryValue("select 发票代码 from foodin where 分厂=? and 凭证号=?", key);
        if (!askToGoOn("您要退的票号是：" + issued + "，代码是：" + code + ",确定么？"))
            return -1;
        reversed = InvoiceNumber{code.toStdString(), issued.toStdString()};
    }

    hestova::VoucherRow row = hestova::invoice::voucherRow(key);
    if (row.empty()) {
        zv::forms::showMessage(this, "提示：没有该凭证号！");
        return -1;
    }
    // An invoice that settles the voucher names its clerk, whose stamp is stored with the invoice.
    if (const auto state = row.find("流程号"); state != row.end() && state->second == "3")
        row["结算员"] = fmMain->UserName.toStdString();
    if (const auto net = row.find("净重");
        net == row.end() || net->second.empty() || net->second == "0" || net->second.front() == '-') {
        zv::forms::showMessage(this, "该凭证的净重为0，不能开票！");
        return -1;
    }
    if (!CreateInvoiceControl()) {
        zv::forms::showMessage(this, "发票打印控件没有注册，不能开票！");
        return -1;
    }

    TQuillary::LONG status = -1;
    const std::optional<InvoiceNumber> current = currentInvoiceOf(*p1, status);
    if (status != 1) {
        zv::forms::showMessage(this, "读取当前票号不成功: " + QString::number(status));
        return -1;
    }
    if (!current) {
        zv::forms::showMessage(this, "读取当前票号不成功");
        return -1;
    }
    // A number another voucher records is printed only after a warning: it cannot be stored here.
    const std::optional<QString> holder = hestova::invoice::otherVoucherRecording(key, *current);
    const QString held = holder ? *holder + "已经存入了" + hestova::invoice::describedInvoice(*current) +
                                      "：这次打印的发票不能存入凭证" + QString::number(number) +
                                      "，只会记入它的打印记录（" + hestova::invoice::kDuplicateType +
                                      "），打印后请作废它。\n"
                                : QString();
    if (!askToGoOn(held + "请检查当前票号是：" + qs(current->number) + "，代码是：" + qs(current->code) +
                   " 么？如果是，请继续。"))
        return -1;

    const QString chosenFields = QueryValue("select content from sysvexo where code=1102");
    std::string request;
    try {
        request = hestova::invoice::invoiceRequest(row, chosenFields.toStdString(), reversed);
    } catch (const hestova::invoice::InvoiceRefused& refused) {
        zv::forms::showMessage(this, QString::fromUtf8(refused.what()));
        return -1;
    }
    if (beforePrint)
        beforePrint();
    const QString verifyType =
        QueryValue("select 是否重打结算 from foodin where 分厂=? and 凭证号=?", key) == "批准" ? "结算复打2"
                                                                                               : "结算2";
    const auto print = [&]() -> std::optional<InvoiceNumber> {
        // The request may have reached the tax software, which may print it all the same.
        const auto mayStillPrint = [&](const QString& cause) {
            return hestova::invoice::InvoiceOutcomeUnknown(
                (cause + "\n开票软件没有应答：发票" + qs(current->number) + "（代码" + qs(current->code) +
                 "）可能已经打印，也可能没有。该凭证的开票挂在开票软件上，发票存入凭证之前不会为它再开票。"
                 "请查看开票软件和打印机，再点击确认：程序会先向开票软件核对这张发票。")
                    .toStdString());
        };
        TQuillary::LONG printed = -1;
        {
            const hestova::invoice::WaitingForInvoicing waiting("正在等待开票软件打印发票……");
            try {
                p1->PrntInv(QString::fromStdString(request).toStdU16String(), printed);
            } catch (const quillary::ComError&) {
                throw mayStillPrint("调用发票打印控件出错");
            }
        }
        if (printed == 0)
            return current;
        const QString error = "错误号: " + QString::number(printed) + invoiceControlError(*p1, printed);
        if (printed == kControlTimeOut || printed == kTaxSoftwareRestarted)
            throw mayStillPrint(error);
        zv::forms::showMessage(this, error);
        return std::nullopt;
    };
    const auto issued = [](const InvoiceNumber& invoice) {
        return "发票" + qs(invoice.number) + "（代码" + qs(invoice.code) + "）已经打印";
    };
    return hestova::invoice::issueInvoice({key, *current, verifyType, along, false, print, issued}) ? 1 : -1;
}
