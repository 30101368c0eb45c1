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

bool recordInvoice(const zv::odbc::Params& key, const InvoiceNumber& invoice,
                   const std::function<QString()>& verifyType, const std::function<void()>& alongWith,
                   const QString& issued) {
    try {
        zv::odbc::withTransactionRetry(DM->ado, [&](int) {
            const QString type = verifyType();
            DM->ado.exec("update foodin set 发票号=?,发票代码=?,开票状态=2,flag1=1 where 分厂=? and 凭证号=?",
                         {invoice.number, invoice.code, key.at(0), key.at(1)});
            DM->ado.exec("insert into foodin_verify (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                         "values(?,?,?,?,?,?,now())",
                         {key.at(0), qv(fmMain->TerminalMac), key.at(1), qv(type),
                          invoice.number + "," + invoice.code, qv(fmMain->UserName)});
            if (alongWith)
                alongWith();
        });
    } catch (const std::exception& error) {
        zv::forms::showErrorBox(fmWait, issued + "，但没有存入凭证：" + zv::forms::errorText(error));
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
