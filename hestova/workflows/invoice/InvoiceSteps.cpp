/*
 * Finishes an invoicing step in the database by either storing an issued invoice on its voucher in
 * foodin or taking back the mark placed before issuing. The mark is a foodin_verify row matched by
 * kMarkRow. recordInvoice turns that row into the print record, or keeps the invoice apart under
 * kDuplicateType when the mark is gone, the voucher's invoice has changed, or another voucher
 * holds the number. runStep runs each step through a CheckedSave, so a step whose answer was lost
 * is finished later by finishStep, which first respects another program's live lease. recordIssued
 * is the path the form calls, and it tells the clerk every outcome.
 */
#include "InvoiceSteps.h"

#include "InvoiceSupport.h"
#include "IssueLease.h"
#include "TDM.h"
#include "TextForms.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/transaction_retry.h"

#include <QWidget>

namespace hestova::invoice {
namespace {

// The mark's verify row, by what it holds.
const std::string kMarkRow =
    "分厂=? and 凭证号=? and 类型=? and 打印字符串=? and MAC=? and 打印人=? and 打印时间>=?";

} // namespace

const QString kStepKind = QStringLiteral("发票/foodin");

// Number comes first and code second; splitInvoice reads the same order back, so the two must
// change together.
QString joined(const InvoiceNumber& invoice) {
    return QString::fromStdString(invoice.number + "," + invoice.code);
}

InvoiceNumber splitInvoice(const QString& printed) {
    const QStringList parts = printed.split(',');
    // QStringList::value gives empty text for a missing part, so a string without a comma yields
    // an empty code.
    return {parts.value(1).toStdString(), parts.value(0).toStdString()};
}

QString describedInvoice(const InvoiceNumber& invoice) {
    return "发票" + QString::fromStdString(invoice.number) + "（代码" + QString::fromStdString(invoice.code) +
           "）";
}

MarkTaken takeMarkBack(const InvoiceStep& step) {
    // Deletes at most one mark row and notes whether it was still there, which decides Taken or
    // Gone.
    const bool stood =
        DM->ado.exec("delete from foodin_verify where " + kMarkRow + " limit 1", step.markRow()) == 1;
    dropLease(step);
    // Subtracts kOldMarkRaise only where 开票状态 is at least that much, so the result never goes
    // negative, and a repeat on a lower state changes nothing.
    DM->ado.exec("update foodin set 开票状态=开票状态-?,flag1=1 where 分厂=? and 凭证号=? and 开票状态>=?",
                 {kOldMarkRaise, step.key.at(0), step.key.at(1), kOldMarkRaise});
    return stood ? MarkTaken::Taken : MarkTaken::Gone;
}

QString ownerAnswered(const InvoiceStep& step) {
    return step.voucher() + "的" + describedInvoice(splitInvoice(step.mark.asked)) +
           "：设置开票标记的程序（终端" + step.mark.terminal +
           "）刚才又有了回应，这张发票仍由它开具，本次没有改动";
}

namespace {

// Matches any row of the voucher with this type and printed text, whatever its terminal, clerk or
// time.
bool verifyRowHolds(const InvoiceStep& step, const QString& type, const QString& printed) {
    return DM->ado.queryText("select count(*) from foodin_verify where 分厂=? and 凭证号=? and 类型=? and "
                             "打印字符串=?",
                             {step.key.at(0), step.key.at(1), qv(type), qv(printed)}) != "0";
}

// Why the voucher did not take the step's invoice, and which one to void.
QString keptApart(const InvoiceStep& step, const SeenInvoice& now, const std::optional<QString>& holder) {
    // When another voucher holds the number, the clerk is told to void it only if this step issued
    // it just now; otherwise to check in the invoicing software which voucher it went to.
    if (holder)
        return "没有存入" + step.voucher() + "：" + *holder +
               "已经存入了这张发票，同一张发票不能存入两张凭证。这张发票已经记入" + step.voucher() +
               "的打印记录（" + kDuplicateType + "），" +
               (step.issuedNow ? "请作废" + describedInvoice(*step.issued)
                               : QString("请在开票软件中核对它开给了哪张凭证"));
    const InvoiceNumber held{now.code.toStdString(), now.number.toStdString()};
    // An empty current number means the voucher carries no invoice any more, which is reported as
    // another terminal having undone this issue.
    const QString meanwhile =
        now.number.isEmpty() ? "这次开票已经被其他终端撤销" : "已经存入了" + describedInvoice(held);
    return "没有存入" + step.voucher() + "：开具期间" + step.voucher() + meanwhile +
           "。这张发票已经记入打印记录（" + kDuplicateType + "），请作废" + describedInvoice(*step.issued) +
           (now.number.isEmpty() ? QString() : "，" + step.voucher() + "保留" + describedInvoice(held));
}

} // namespace

std::optional<QString> otherVoucherRecording(const zv::odbc::Params& key, const InvoiceNumber& invoice) {
    const zv::odbc::ResultSet rows = DM->ado.query(
        "select 分厂,凭证号 from foodin where 发票号=? and 发票代码=? and not (分厂=? and 凭证号=?) limit 1",
        {invoice.number, invoice.code, key.at(0), key.at(1)});
    if (rows.rows.empty())
        return std::nullopt;
    const QString branch = textOf(rows.rows.front().at(0));
    // The branch is named only when it differs from this voucher's own.
    return (branch == textOf(key.at(0)) ? QString() : branch) + "凭证" + textOf(rows.rows.front().at(1));
}

bool markStands(const InvoiceStep& step, bool locking) {
    // When locking, "for update" holds the mark row for the rest of the transaction, so the checks
    // and writes that follow see it unchanged.
    return DM->ado.queryText("select count(*) from foodin_verify where " + kMarkRow +
                                 (locking ? " for update" : ""),
                             step.markRow()) != "0";
}

// An issued invoice gives the retry policy a serializeOn key built from its code and number, so
// steps on the same invoice share one key; a step without one uses the default policy.
zv::odbc::RetryPolicy stepPolicy(const InvoiceStep& step) {
    if (!step.issued)
        return {};
    return {.serializeOn = "发票/" + step.issued->code + "/" + step.issued->number};
}

Recorded recordInvoice(const InvoiceStep& step) {
    const QString printed = joined(*step.issued);
    const SeenInvoice now = voucherInvoice(step.key);
    const bool markStood = markStands(step, true);
    // A mark already gone, together with a verify row of this type and invoice and the voucher
    // already carrying the number, means an earlier attempt finished; nothing more is written.
    if (!markStood && verifyRowHolds(step, step.verifyType, printed) &&
        now.number == QString::fromStdString(step.issued->number))
        return {}; // recorded already
    const std::optional<QString> holder = otherVoucherRecording(step.key, *step.issued);
    // Kept apart when the mark is gone, when the voucher's invoice differs from what was seen at
    // marking, or when another voucher records the same number.
    if (!markStood || (step.mark.seen && now != *step.mark.seen) || holder) {
        // Kept apart once, also when the same invoice was kept apart before; the step ends either way.
        if (!verifyRowHolds(step, kDuplicateType, printed))
            DM->ado.exec("insert into foodin_verify (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                         "values(?,?,?,?,?,?,now())",
                         {step.key.at(0), qv(step.mark.terminal), step.key.at(1), qv(kDuplicateType),
                          qv(printed), qv(step.mark.clerk)});
        if (markStood)
            DM->ado.exec("delete from foodin_verify where " + kMarkRow + " limit 1", step.markRow());
        dropLease(step);
        return {{}, keptApart(step, now, holder)};
    }
    // The SET values come first, followed by the mark row's own parameters for the WHERE clause,
    // in the order the statement uses them.
    zv::odbc::Params retyped{qv(step.verifyType), qv(printed)};
    for (const zv::odbc::Value& value : step.markRow())
        retyped.push_back(value);
    // The mark row becomes the print record by taking the step's type and printed text.
    DM->ado.exec("update foodin_verify set 类型=?,打印字符串=?,打印时间=now() where " + kMarkRow + " limit 1",
                 retyped);
    dropLease(step);
    // The voucher takes the number and code only after the mark has been turned into the print
    // record within the same transaction.
    DM->ado.exec("update foodin set 发票号=?,发票代码=?,开票状态=2,flag1=1 where 分厂=? and 凭证号=?",
                 {step.issued->number, step.issued->code, step.key.at(0), step.key.at(1)});
    Recorded recorded;
    // Settlement goes along only while the voucher still waits at 流程号 3, read under a row lock;
    // otherwise the invoice stays recorded and untold explains that nothing was settled.
    if (step.along.settles) {
        if (DM->ado.queryText("select 流程号 from foodin where 分厂=? and 凭证号=? for update", step.key) ==
            "3")
            storeSettlement(step.key, step.along.settles->clerk, step.along.settles->terminal);
        else
            recorded.untold = "；" + step.voucher() +
                              "已经不在等待结算的流程（其他终端把它退回了称重，或者已经结算），本次"
                              "没有结算";
    }
    // Only a reprint request still at 批准 is used up, so running this twice changes nothing more.
    if (step.along.usesReprint)
        DM->ado.exec("update foodin set 是否重打结算='是' where 分厂=? and 凭证号=? and 是否重打结算='批准'",
                     step.key);
    return recorded;
}

// What finishing a step did, in the clerk's words.
QString stepDone(const InvoiceStep& step, const Recorded& recorded) {
    if (!step.issued)
        return step.voucher() + "没有开出发票，开票已经撤销";
    if (!recorded.keptApart.isEmpty())
        return describedInvoice(*step.issued) + recorded.keptApart;
    return describedInvoice(*step.issued) + "已经存入" + step.voucher() + recorded.untold;
}

// Finishes a step whose answer was lost or that was kept, once its session has ended: an issued
// invoice is recorded with its own number unless it is, the mark of an invoice not issued is taken back.
std::optional<QString> finishStep(const CheckedSave::Written& values, bool) {
    InvoiceStep step = InvoiceStep::from(values);
    // Another program's mark is finished only once its lease has lapsed, and while it stays as seen.
    if (!step.takenOver) {
        const MarkLease lease = leaseOf(step.key, step.mark);
        // A lease with no owner, or one of this program's own, does not hold up finishing.
        if (!lease.ours && !lease.row.owner.isEmpty()) {
            if (lease.anotherProgramsLive())
                throw SaveLeftToItsProgram((step.voucher() + "的" +
                                            describedInvoice(splitInvoice(step.mark.asked)) + "仍由终端" +
                                            step.mark.terminal + "的程序开具")
                                               .toStdString());
            // The lapsed lease is taken over below; if its owner answers first, nothing is changed
            // and the clerk is told so.
            step.takenOver = lease.row;
        }
    }
    if (step.takenOver) {
        if (!takeOver(step))
            return ownerAnswered(step);
        step.takenOver.reset();
    }
    Recorded recorded;
    zv::odbc::withTransactionRetry(
        DM->ado,
        [&](int) {
            // Whether the step carries an issued invoice decides between recording it and taking
            // the mark back.
            if (step.issued)
                recorded = recordInvoice(step);
            else
                takeMarkBack(step);
        },
        stepPolicy(step));
    return stepDone(step, recorded);
}

// Runs one step under the lost-answer rule; an unfinished earlier step found first is finished, and
// this one run after it. A step that fails is kept until it finishes.
void runStep(const InvoiceStep& step, const std::function<void()>& statements, StepNotes& notes) {
    // Loops because CheckedSave raises EarlierSaveFound after finishing an earlier unfinished
    // step; that step is noted and this one is tried again.
    for (;;) {
        CheckedSave save(kStepKind, DM->ado, finishStep);
        bool sent = false;
        try {
            save.run(
                [&](int) {
                    // sent shows that the body was reached, so a failure before it is never taken
                    // as possibly stored.
                    sent = true;
                    statements();
                    return step.written();
                },
                stepPolicy(step));
            return;
        } catch (const EarlierSaveFound& found) {
            notes.earlier << found.found();
        } catch (const std::exception& error) {
            // Its answer lost, the save keeps it; otherwise nothing of it is stored, and it must still
            // finish.
            const auto* away = dynamic_cast<const SaveMayBeStored*>(&error);
            // Only a SaveMayBeStored raised after the body ran leaves the step with the save; it
            // is rethrown without being remembered a second time.
            notes.mayBeStored = away && sent;
            if (notes.mayBeStored) {
                notes.fileProblem = away->note();
                throw;
            }
            try {
                // Any other failure remembers the step among the program's unresolved saves so it
                // can be finished later; a failure to write that file becomes a note, and the
                // original error still propagates.
                UnresolvedSaves::ofProgram().remember({kStepKind, step.written()});
            } catch (const UnresolvedFileError& problem) {
                notes.fileProblem = QString::fromUtf8(problem.what());
            }
            throw;
        }
    }
}

// For callers that need none of the notes.
void runStep(const InvoiceStep& step, const std::function<void()>& statements) {
    StepNotes notes;
    runStep(step, statements, notes);
}

// Records the issued invoice; every failure is told as what happened, and an invoice not recorded is
// kept. True when it is recorded with all that goes along.
bool recordIssued(QWidget* owner, const InvoiceStep& step, const QString& issuedText) {
    StepNotes notes;
    Recorded recorded;
    const QString later = "程序已经记住这张发票：数据库恢复后再点击确认，会先把它存入凭证，不会重复开票。";
    try {
        runStep(
            step, [&] { recorded = recordInvoice(step); }, notes);
    } catch (const std::exception& error) {
        keepLeasesOfMarksLeft(); // the mark stays this program's until its record is done
        const auto* database = dynamic_cast<const zv::odbc::Error*>(&error);
        QString told;
        // Three messages: the record may already be stored, the connection was lost before
        // storing, or another error; each tells the clerk that the invoice is remembered and will
        // not be issued twice.
        if (notes.mayBeStored)
            told = "；存入凭证时与数据库的连接中断，还不知道是否已经存入。" + later;
        else if ((database && database->connectionLost()) || dynamic_cast<const SaveMayBeStored*>(&error) ||
                 dynamic_cast<const SaveNotStored*>(&error))
            told = "；与数据库的连接中断了，还没有存入凭证。" + later;
        else
            told = "，但存入凭证时出错，还没有存入：" + zv::forms::errorText(error) +
                   "\n程序已经记住这张发票：再点击确认时，会先把它存入凭证，不会重复开票。";
        if (!notes.fileProblem.isEmpty())
            told += "\n" + notes.fileProblem + "程序退出前请再次点击确认，以便存入。";
        zv::forms::showErrorBox(owner, issuedText + told);
        return false;
    }
    // Earlier steps finished along the way are reported even when this one succeeds.
    if (!notes.earlier.isEmpty())
        zv::forms::showMessage(owner, "上次开票或结算时与数据库的连接中断，程序刚才核对并完成了那一步：" +
                                          notes.earlier.join("；") + "。");
    // A kept-apart invoice, or a settlement left undone, returns false even though the step itself
    // completed.
    if (!recorded.keptApart.isEmpty()) {
        zv::forms::showErrorBox(owner, issuedText + "，但是" + recorded.keptApart + "。");
        return false;
    }
    if (recorded.untold.isEmpty())
        return true;
    zv::forms::showMessage(owner, issuedText + "，已经存入" + step.voucher() + recorded.untold + "。");
    return false;
}

InvoiceStep InvoiceStep::from(const CheckedSave::Written& values) {

    // Built from the values that written() stored; optional keys decide which parts exist: 原开票状态
    // for the seen invoice, 发票号 for an issued one, 结算员 for settlement, 租约程序 for a taken-over
    // lease.
    InvoiceStep step{{qv(values.value("分厂")), values.value("凭证号").toLongLong()},
                     {values.value("标记类型"), values.value("标记"), values.value("MAC"),
                      values.value("打印人"), values.value("标记时间")}};
    if (values.contains("原开票状态"))
        step.mark.seen =
            SeenInvoice{values.value("原发票号"), values.value("原发票代码"), values.value("原开票状态")};
    if (values.contains("发票号")) {
        step.issued =
            InvoiceNumber{values.value("发票代码").toStdString(), values.value("发票号").toStdString()};
        step.verifyType = values.value("类型");
        if (values.contains("结算员"))
            step.along.settles = InvoiceAlong::Settlement{values.value("结算员").toStdString(),
                                                          values.value("结算MAC").toStdString()};
        // Only the exact text "1" marks the reprint request as used.
        step.along.usesReprint = values.value("复打") == "1";
    }
    if (values.contains("租约程序"))
        step.takenOver = SeenLease{values.value("租约程序"), values.value("租约时间")};
    return step;
}

} // namespace hestova::invoice
