#include "InvoiceSupport.h"

#include "CheckedSave.h"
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

// The invoice steps that outlive their window until they are finished.
const QString kKind = QStringLiteral("发票/foodin");

class BeingIssuedElsewhere : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step of an invoice as its record in the store keeps it: the voucher, the mark's verify row and,
// once the invoice is out, what is recorded.
struct InvoiceStep {
    zv::odbc::Params key;
    qint64 mark = 0;
    std::optional<InvoiceNumber> issued;
    QString verifyType;
    InvoiceAlong along;

    CheckedSave::Written written() const {
        CheckedSave::Written values{
            {"分厂", textOf(key.at(0))}, {"凭证号", textOf(key.at(1))}, {"编号", QString::number(mark)}};
        if (issued) {
            values.insert("发票号", QString::fromStdString(issued->number));
            values.insert("发票代码", QString::fromStdString(issued->code));
            values.insert("类型", verifyType);
            if (along.settles) {
                values.insert("结算员", QString::fromStdString(along.settles->clerk));
                values.insert("结算MAC", QString::fromStdString(along.settles->terminal));
            }
            values.insert("复打", along.usesReprint ? "1" : "");
        }
        return values;
    }
    static InvoiceStep from(const CheckedSave::Written& values) {
        InvoiceStep step{{qv(values.value("分厂")), values.value("凭证号").toLongLong()},
                         values.value("编号").toLongLong()};
        if (values.contains("发票号")) {
            step.issued =
                InvoiceNumber{values.value("发票代码").toStdString(), values.value("发票号").toStdString()};
            step.verifyType = values.value("类型");
            if (values.contains("结算员"))
                step.along.settles = InvoiceAlong::Settlement{values.value("结算员").toStdString(),
                                                              values.value("结算MAC").toStdString()};
            step.along.usesReprint = values.value("复打") == "1";
        }
        return step;
    }
    QString described() const {
        return "发票" + QString::fromStdString(issued->number) + "（代码" +
               QString::fromStdString(issued->code) + "）";
    }
};

// Takes the mark back: no invoice was issued.
void unmark(const InvoiceStep& step) {
    DM->ado.exec("update foodin set 开票状态=开票状态-? where 分厂=? and 凭证号=? and 开票状态>=?",
                 {kIssuing, step.key.at(0), step.key.at(1), kIssuing});
    DM->ado.exec("delete from foodin_verify where 编号=? and 类型=?", {step.mark, qv(kIssuingType)});
}

// Records the issued invoice in the voucher and in the mark's verify row, with what goes along.
void record(const InvoiceStep& step) {
    DM->ado.exec("update foodin set 发票号=?,发票代码=?,开票状态=2,flag1=1 where 分厂=? and 凭证号=?",
                 {step.issued->number, step.issued->code, step.key.at(0), step.key.at(1)});
    DM->ado.exec("update foodin_verify set 类型=?,打印字符串=?,打印时间=now() where 编号=?",
                 {qv(step.verifyType), step.issued->number + "," + step.issued->code, step.mark});
    if (step.along.settles)
        storeSettlement(step.key, step.along.settles->clerk, step.along.settles->terminal);
    if (step.along.usesReprint)
        DM->ado.exec("update foodin set 是否重打结算='是' where 分厂=? and 凭证号=? and 是否重打结算='批准'",
                     step.key);
}

// Finishes a step whose answer was lost, once its session has ended: an issued invoice not recorded is
// recorded now with its own number, the mark of an invoice not issued is taken back. Names it.
std::optional<QString> finish(const CheckedSave::Written& values, bool) {
    const InvoiceStep step = InvoiceStep::from(values);
    const bool marked = DM->ado.queryText("select count(*) from foodin_verify where 编号=? and 类型=?",
                                          {step.mark, qv(kIssuingType)}) == "1";
    if (marked)
        zv::odbc::withTransactionRetry(DM->ado, [&](int) { step.issued ? record(step) : unmark(step); });
    const QString voucher = "凭证" + textOf(step.key.at(1));
    if (!step.issued)
        return voucher + "没有开票";
    return step.described() + "已经存入" + voucher;
}

// Runs one step under the lost-answer rule; what it threw, with a step of an issued invoice kept until it
// is recorded whatever drops.
void runStep(const InvoiceStep& step, const std::function<void()>& statements) {
    CheckedSave save(kKind, DM->ado, finish);
    try {
        save.run([&](int) {
            statements();
            return step.written();
        });
    } catch (const zv::odbc::Error& error) {
        // Not sent, and the server out of reach: nothing of it is stored, and the step must still finish.
        if (error.connectionLost())
            UnresolvedSaves::ofProgram().remember({kKind, step.written()});
        throw;
    }
}

// Marks the voucher as being issued; throws BeingIssuedElsewhere when another terminal's mark stands,
// and a message when the connection was lost meanwhile (no mark left then).
InvoiceStep markIssuing(const InvoiceIssue& issue) {
    InvoiceStep step{issue.key};
    bool lost = false;
    CheckedSave save(kKind, DM->ado, [&](const CheckedSave::Written& values, bool show) {
        lost = true;
        return finish(values, show);
    });
    const QString stopped = "与数据库的连接中断了，本次开票已经停止，没有打印，也没有开票，请重新开票。";
    try {
        save.run([&](int) {
            if (DM->ado.exec(
                    "update foodin set 开票状态=coalesce(开票状态,0)+? where 分厂=? and 凭证号=? and "
                    "coalesce(开票状态,0)<?",
                    {kIssuing, issue.key.at(0), issue.key.at(1), kIssuing}) != 1) {
                const auto elsewhere = invoiceBeingIssued(issue.key);
                throw BeingIssuedElsewhere(elsewhere.value_or("提示：没有该凭证号！").toStdString());
            }
            DM->ado.exec("insert into foodin_verify (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                         "values(?,?,?,?,?,?,now())",
                         {issue.key.at(0), qv(fmMain->TerminalMac), issue.key.at(1), qv(kIssuingType),
                          issue.asked.number + "," + issue.asked.code, qv(fmMain->UserName)});
            step.mark = DM->ado.lastInsertId();
            return step.written();
        });
    } catch (const SaveNotStored&) {
        throw LostSaveMessage(stopped.toStdString());
    }
    if (lost)
        throw LostSaveMessage(stopped.toStdString());
    return step;
}

} // namespace

void finishEarlierInvoices() {
    CheckedSave(kKind, DM->ado, finish).run([](int) { return CheckedSave::Written{}; });
}

bool issueInvoice(const InvoiceIssue& issue) {
    InvoiceStep step;
    try {
        step = markIssuing(issue);
    } catch (const BeingIssuedElsewhere& elsewhere) {
        zv::forms::showMessage(fmWait, QString::fromStdString(elsewhere.what()));
        return false;
    }
    std::optional<InvoiceNumber> issued;
    try {
        issued = issue.output();
    } catch (...) {
        runStep(step, [&] { unmark(step); });
        throw;
    }
    if (!issued) {
        runStep(step, [&] { unmark(step); });
        return false;
    }
    step.issued = issued;
    step.verifyType = issue.verifyType;
    step.along = issue.along;
    try {
        runStep(step, [&] { record(step); });
    } catch (const std::exception& error) {
        const auto* database = dynamic_cast<const zv::odbc::Error*>(&error);
        const QString told = dynamic_cast<const SaveMayBeStored*>(&error)
                                 ? "；存入凭证时与数据库的连接中断，不知道是否已经存入"
                             : database && database->connectionLost()
                                 ? "；与数据库的连接中断了，还没有存入凭证"
                                 : QString();
        zv::forms::showErrorBox(fmWait, issue.issuedText(*issued) +
                                            (told.isEmpty()
                                                 ? "，但没有存入凭证：" + zv::forms::errorText(error)
                                                 : told + "。程序已经记住这张发票，数据库恢复后再点击确认，"
                                                          "会先把它存入凭证；在此之前不能为该凭证再开票。"));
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
