#include "InvoiceSupport.h"

#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/transaction_retry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

namespace hestova::invoice {

VoucherRow voucherRow(const zv::odbc::Params& key) {
    const zv::odbc::ResultSet result = DM->ado.query("select * from v_foodin where 分厂=? and 凭证号=?", key);
    VoucherRow row;
    if (result.rows.empty())
        return row;
    for (std::size_t i = 0; i < result.columns.size(); ++i)
        row[result.columns[i].name] = textOf(result.rows.front().at(i)).toStdString();
    return row;
}

void storeSettlement(const zv::odbc::Params& key, const std::string& clerk, const std::string& terminal) {
    if (DM->ado.exec("update foodin set 流程号=4,flag1=1,结算时间=now(),结算员=?,结算MAC=? "
                     "where 分厂=? and 凭证号=? and 流程号=3",
                     {clerk, terminal, key.at(0), key.at(1)}) != 1)
        throw std::runtime_error(("凭证" + key.at(1).toText() +
                                  "在结算时被其他终端退回了称重，已经不在等待结算的流程，本次没有结算！"));
    fmWait->SealRecord(key.at(1).toInteger().value_or(0), 4);
}

std::optional<QString> invoiceBeingIssued(const zv::odbc::Params& key) {
    const zv::odbc::ResultSet mark = DM->ado.query(
        "select v.打印字符串,v.打印人,v.MAC,v.打印时间 from foodin f left join foodin_verify v on "
        "v.分厂=f.分厂 and v.凭证号=f.凭证号 and v.类型=? where f.分厂=? and f.凭证号=? and f.开票状态>=? "
        "order by v.编号 desc limit 1",
        {qv(kIssuingType), key.at(0), key.at(1), kIssuing});
    if (mark.rows.empty())
        return std::nullopt;
    const auto text = [&](std::size_t i) {
        return textOf(mark.rows.front().at(i));
    };
    return "该凭证的发票" + (text(0).isEmpty() ? QString() : "（" + text(0) + "）") + "正在开具：" + text(1) +
           "，终端" + text(2) + "，" + text(3) + "开始。发票存入凭证之前，不能为该凭证再开发票！";
}

namespace {

class BeingIssuedElsewhere : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Marks the voucher as being issued and returns the mark's verify row; throws BeingIssuedElsewhere
// when another terminal's mark stands.
qint64 markIssuing(const InvoiceIssue& issue) {
    qint64 mark = 0;
    zv::odbc::withTransactionRetry(DM->ado, [&](int) {
        if (DM->ado.exec("update foodin set 开票状态=coalesce(开票状态,0)+? where 分厂=? and 凭证号=? and "
                         "coalesce(开票状态,0)<?",
                         {kIssuing, issue.key.at(0), issue.key.at(1), kIssuing}) != 1) {
            const auto elsewhere = invoiceBeingIssued(issue.key);
            throw BeingIssuedElsewhere(elsewhere.value_or("提示：没有该凭证号！").toStdString());
        }
        DM->ado.exec("insert into foodin_verify (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                     "values(?,?,?,?,?,?,now())",
                     {issue.key.at(0), qv(fmMain->TerminalMac), issue.key.at(1), qv(kIssuingType),
                      issue.asked.number + "," + issue.asked.code, qv(fmMain->UserName)});
        mark = DM->ado.lastInsertId();
    });
    return mark;
}

// Takes the mark back: no invoice was issued.
void unmark(const zv::odbc::Params& key, qint64 mark) {
    zv::odbc::withTransactionRetry(DM->ado, [&](int) {
        DM->ado.exec("update foodin set 开票状态=开票状态-? where 分厂=? and 凭证号=? and 开票状态>=?",
                     {kIssuing, key.at(0), key.at(1), kIssuing});
        DM->ado.exec("delete from foodin_verify where 编号=? and 类型=?", {mark, qv(kIssuingType)});
    });
}

// Records the issued invoice in the voucher and in the mark's verify row, with what goes along.
void record(const InvoiceIssue& issue, qint64 mark, const InvoiceNumber& invoice) {
    zv::odbc::withTransactionRetry(DM->ado, [&](int) {
        DM->ado.exec("update foodin set 发票号=?,发票代码=?,开票状态=2,flag1=1 where 分厂=? and 凭证号=?",
                     {invoice.number, invoice.code, issue.key.at(0), issue.key.at(1)});
        DM->ado.exec("update foodin_verify set 类型=?,打印字符串=?,打印时间=now() where 编号=?",
                     {qv(issue.verifyType), invoice.number + "," + invoice.code, mark});
        if (issue.along.settles)
            storeSettlement(issue.key, issue.along.settles->clerk, issue.along.settles->terminal);
        if (issue.along.usesReprint)
            DM->ado.exec(
                "update foodin set 是否重打结算='是' where 分厂=? and 凭证号=? and 是否重打结算='批准'",
                issue.key);
    });
}

} // namespace

bool issueInvoice(const InvoiceIssue& issue) {
    qint64 mark = 0;
    try {
        mark = markIssuing(issue);
    } catch (const BeingIssuedElsewhere& elsewhere) {
        zv::forms::showMessage(fmWait, QString::fromStdString(elsewhere.what()));
        return false;
    }
    std::optional<InvoiceNumber> issued;
    try {
        issued = issue.output();
    } catch (...) {
        unmark(issue.key, mark);
        throw;
    }
    if (!issued) {
        unmark(issue.key, mark);
        return false;
    }
    try {
        record(issue, mark, *issued);
    } catch (const std::exception& error) {
        zv::forms::showErrorBox(fmWait, issue.issuedText(*issued) + "，但没有存入凭证：" +
                                            zv::forms::errorText(error));
        return false;
    }
    return true;
}

WaitingForInvoicing::WaitingForInvoicing(const QString& caption) : shown_(caption, 50) {
    // The invoicing program blocks the event loop: the window is painted before it is called.
    QElapsedTimer waited;
    waited.start();
    do
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (fmWait->windowHandle() != nullptr && !fmWait->windowHandle()->isExposed() &&
           waited.elapsed() < 500);
    fmWait->repaint();
}

} // namespace hestova::invoice
