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
#include <utility>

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

namespace {

// The invoice steps that outlive their window until they are finished.
const QString kKind = QStringLiteral("发票/foodin");

// The mark's verify row, by what it holds.
const std::string kMarkRow =
    "分厂=? and 凭证号=? and 类型=? and 打印字符串=? and MAC=? and 打印人=? and 打印时间>=?";

QString joined(const InvoiceNumber& invoice) {
    return QString::fromStdString(invoice.number + "," + invoice.code);
}

InvoiceNumber splitInvoice(const QString& printed) {
    const QStringList parts = printed.split(',');
    return {parts.value(1).toStdString(), parts.value(0).toStdString()};
}

QString describedInvoice(const InvoiceNumber& invoice) {
    return "发票" + QString::fromStdString(invoice.number) + "（代码" + QString::fromStdString(invoice.code) +
           "）";
}

// The mark of one invoice: the type of its route, the invoice asked for ("number,code"), the terminal
// and the clerk, written at or after `since` (server time).
struct IssueMark {
    QString type;
    QString asked;
    QString terminal;
    QString clerk;
    QString since;
};

// One step of an invoice as its record in the store keeps it: the voucher, the mark and, once the
// invoice is out, what is recorded.
struct InvoiceStep {
    zv::odbc::Params key;
    IssueMark mark;
    std::optional<InvoiceNumber> issued = std::nullopt;
    QString verifyType = {};
    InvoiceAlong along = {};

    zv::odbc::Params markRow() const {
        return {key.at(0),         key.at(1),      qv(mark.type), qv(mark.asked),
                qv(mark.terminal), qv(mark.clerk), qv(mark.since)};
    }
    QString voucher() const { return "凭证" + textOf(key.at(1)); }

    CheckedSave::Written written() const {
        CheckedSave::Written values{{"分厂", textOf(key.at(0))}, {"凭证号", textOf(key.at(1))},
                                    {"标记类型", mark.type},     {"标记", mark.asked},
                                    {"MAC", mark.terminal},      {"打印人", mark.clerk},
                                    {"标记时间", mark.since}};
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
                         {values.value("标记类型"), values.value("标记"), values.value("MAC"),
                          values.value("打印人"), values.value("标记时间")}};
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
};

// Takes the mark back: no invoice was issued. A mark of an earlier version gives the voucher its state
// back and sends it again.
void unmark(const InvoiceStep& step) {
    DM->ado.exec("delete from foodin_verify where " + kMarkRow + " limit 1", step.markRow());
    DM->ado.exec("update foodin set 开票状态=开票状态-?,flag1=1 where 分厂=? and 凭证号=? and 开票状态>=?",
                 {kOldMarkRaise, step.key.at(0), step.key.at(1), kOldMarkRaise});
}

// Records the issued invoice in the voucher and in the mark's verify row, with what goes along, once:
// a record found stored is left as it is. What could not go along is told in the text returned.
QString record(const InvoiceStep& step) {
    const QString printed = joined(*step.issued);
    zv::odbc::Params retyped{qv(step.verifyType), qv(printed)};
    for (const zv::odbc::Value& value : step.markRow())
        retyped.push_back(value);
    if (DM->ado.exec("update foodin_verify set 类型=?,打印字符串=?,打印时间=now() where " + kMarkRow +
                         " limit 1",
                     retyped) != 1) {
        const zv::odbc::Params recorded{step.key.at(0), step.key.at(1), qv(step.verifyType), qv(printed)};
        if (DM->ado.queryText("select count(*) from foodin_verify where 分厂=? and 凭证号=? and 类型=? and "
                              "打印字符串=?",
                              recorded) != "0")
            return {};
        DM->ado.exec("insert into foodin_verify (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                     "values(?,?,?,?,?,?,now())",
                     {step.key.at(0), qv(step.mark.terminal), step.key.at(1), qv(step.verifyType),
                      qv(printed), qv(step.mark.clerk)});
    }
    DM->ado.exec("update foodin set 发票号=?,发票代码=?,开票状态=2,flag1=1 where 分厂=? and 凭证号=?",
                 {step.issued->number, step.issued->code, step.key.at(0), step.key.at(1)});
    QString untold;
    if (step.along.settles) {
        if (DM->ado.queryText("select 流程号 from foodin where 分厂=? and 凭证号=? for update", step.key) ==
            "3")
            storeSettlement(step.key, step.along.settles->clerk, step.along.settles->terminal);
        else
            untold = "；" + step.voucher() +
                     "已经不在等待结算的流程（其他终端把它退回了称重，或者已经结算），本次"
                     "没有结算";
    }
    if (step.along.usesReprint)
        DM->ado.exec("update foodin set 是否重打结算='是' where 分厂=? and 凭证号=? and 是否重打结算='批准'",
                     step.key);
    return untold;
}

// What finishing a step did, in the clerk's words.
QString finished(const InvoiceStep& step, const QString& untold) {
    if (!step.issued)
        return step.voucher() + "没有开出发票，开票已经撤销";
    return describedInvoice(*step.issued) + "已经存入" + step.voucher() + untold;
}

// Finishes a step whose answer was lost or that was kept, once its session has ended: an issued
// invoice is recorded with its own number unless it is, the mark of an invoice not issued is taken back.
std::optional<QString> finish(const CheckedSave::Written& values, bool) {
    const InvoiceStep step = InvoiceStep::from(values);
    QString untold;
    zv::odbc::withTransactionRetry(DM->ado, [&](int) {
        untold.clear();
        if (step.issued)
            untold = record(step);
        else
            unmark(step);
    });
    return finished(step, untold);
}

// What running a step met beside its own outcome.
struct StepNotes {
    QStringList earlier; // unfinished earlier steps finished first, named
    bool kept = false;   // the step failed and is kept until it is recorded
    QString fileProblem; // why the file of kept steps did not take it (kept until the program ends)
};

// Runs one step under the lost-answer rule; an unfinished earlier step found first is finished, and
// this one run after it. A step that fails is kept until it finishes: the error is thrown with
// `notes.kept` set.
void runStep(const InvoiceStep& step, const std::function<void()>& statements, StepNotes& notes) {
    for (;;) {
        CheckedSave save(kKind, DM->ado, finish);
        try {
            save.run([&](int) {
                statements();
                return step.written();
            });
            return;
        } catch (const EarlierSaveFound& found) {
            notes.earlier << found.found();
        } catch (const SaveMayBeStored& away) {
            notes.kept = true;
            notes.fileProblem = away.note();
            throw;
        } catch (const LostSaveMessage&) {
            throw;
        } catch (const std::exception&) {
            // Not sent, or refused: nothing of it is stored, and the step must still finish.
            notes.kept = true;
            try {
                UnresolvedSaves::ofProgram().remember({kKind, step.written()});
            } catch (const UnresolvedFileError& problem) {
                notes.fileProblem = QString::fromUtf8(problem.what());
            }
            throw;
        }
    }
}

void runStep(const InvoiceStep& step, const std::function<void()>& statements) {
    StepNotes notes;
    runStep(step, statements, notes);
}

// Marks the voucher as being issued; throws a message when the connection was lost meanwhile (no mark
// left then).
InvoiceStep markIssuing(const InvoiceIssue& issue) {
    InvoiceStep step{issue.key,
                     {issue.electronic ? kElectronicType : kPrintingType,
                      joined(issue.asked),
                      fmMain->TerminalMac,
                      fmMain->UserName,
                      {}}};
    bool lost = false;
    CheckedSave save(kKind, DM->ado, [&](const CheckedSave::Written& values, bool show) {
        lost = true;
        return finish(values, show);
    });
    const QString stopped = "与数据库的连接中断了，本次开票已经停止，没有打印，也没有开票，请重新开票。";
    try {
        save.run([&](int) {
            step.mark.since = QString::fromStdString(DM->ado.queryText("select cast(now() as char)"));
            DM->ado.exec("insert into foodin_verify (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                         "values(?,?,?,?,?,?,now())",
                         {issue.key.at(0), qv(step.mark.terminal), issue.key.at(1), qv(step.mark.type),
                          qv(step.mark.asked), qv(step.mark.clerk)});
            return step.written();
        });
    } catch (const SaveNotStored&) {
        throw LostSaveMessage(stopped.toStdString());
    }
    if (lost)
        throw LostSaveMessage(stopped.toStdString());
    return step;
}

// Records the issued invoice; every failure is told as what happened, and an invoice not recorded is
// kept. True when it is recorded with all that goes along.
bool recordIssued(QWidget* owner, const InvoiceStep& step, const QString& issuedText) {
    StepNotes notes;
    QString untold;
    const QString later = "程序已经记住这张发票：数据库恢复后再点击确认，会先把它存入凭证，不会重复开票。";
    try {
        runStep(
            step, [&] { untold = record(step); }, notes);
    } catch (const std::exception& error) {
        if (!notes.kept)
            throw;
        const auto* database = dynamic_cast<const zv::odbc::Error*>(&error);
        QString told;
        if (dynamic_cast<const SaveMayBeStored*>(&error))
            told = "；存入凭证时与数据库的连接中断，还不知道是否已经存入。" + later;
        else if (database && database->connectionLost())
            told = "；与数据库的连接中断了，还没有存入凭证。" + later;
        else
            told = "，但存入凭证时出错，还没有存入：" + zv::forms::errorText(error) +
                   "\n程序已经记住这张发票：再点击确认时，会先把它存入凭证，不会重复开票。";
        if (!notes.fileProblem.isEmpty())
            told += "\n" + notes.fileProblem + "程序退出前请再次点击确认，以便存入。";
        zv::forms::showErrorBox(owner, issuedText + told);
        return false;
    }
    if (!notes.earlier.isEmpty())
        zv::forms::showMessage(owner, "上次开票或结算时与数据库的连接中断，程序刚才核对并完成了那一步：" +
                                          notes.earlier.join("；") + "。");
    if (untold.isEmpty())
        return true;
    zv::forms::showMessage(owner, issuedText + "，已经存入" + step.voucher() + untold + "。");
    return false;
}

// A mark of the voucher: the oldest, with its terminal's description.
struct FoundMark {
    IssueMark mark;
    QString started;
    QString terminalName;
};

std::optional<FoundMark> markOf(const zv::odbc::Params& key) {
    const zv::odbc::ResultSet rows = DM->ado.query(
        "select 类型,打印字符串,MAC,打印人,cast(打印时间 as char),(select 描述 from 终端表 t where "
        "t.MAC=v.MAC "
        "limit 1) from foodin_verify v where 分厂=? and 凭证号=? and 类型 in (?,?) order by 打印时间 limit 1",
        {key.at(0), key.at(1), qv(kPrintingType), qv(kElectronicType)});
    if (rows.rows.empty())
        return std::nullopt;
    const auto text = [&](std::size_t i) {
        return textOf(rows.rows.front().at(i));
    };
    return FoundMark{{text(0), text(1), text(2), text(3), text(4)}, text(4), text(5)};
}

QString markedBy(const FoundMark& found) {
    return found.mark.clerk + "，终端" + found.mark.terminal +
           (found.terminalName.isEmpty() ? QString() : "（" + found.terminalName + "）") + "，" +
           found.started + "开始";
}

// The step that records the invoice of a mark as a finished print would have recorded it.
InvoiceStep issuedStep(const zv::odbc::Params& key, const IssueMark& mark) {
    InvoiceStep step{key, mark, splitInvoice(mark.asked)};
    const zv::odbc::ResultSet state =
        DM->ado.query("select 流程号,是否重打结算 from foodin where 分厂=? and 凭证号=?", key);
    const QString flow = state.rows.empty() ? QString() : textOf(state.rows.front().at(0));
    const bool reprint = !state.rows.empty() && textOf(state.rows.front().at(1)) == "批准";
    const bool electronic = mark.type == kElectronicType;
    if (flow == "3")
        step.along.settles = InvoiceAlong::Settlement{mark.clerk.toStdString(), mark.terminal.toStdString()};
    step.along.usesReprint = !electronic && flow == "4" && reprint;
    step.verifyType = electronic ? "开票" : reprint ? "结算复打2" : "结算2";
    return step;
}

// Whether the network invoicing software issued the mark's invoice; nothing when it cannot tell. A
// number that another voucher recorded was not issued for this one.
std::optional<bool> electronicInvoiceIssued(const zv::odbc::Params& key, const InvoiceNumber& asked) {
    if (DM->ado.queryText("select count(*) from foodin where 发票号=? and 发票代码=? and not (分厂=? and "
                          "凭证号=?)",
                          {asked.number, asked.code, key.at(0), key.at(1)}) != "0")
        return false;
    return fmWait->ElectronicInvoiceIssued(asked);
}

} // namespace

std::optional<QString> invoiceBeingIssued(const zv::odbc::Params& key) {
    if (const std::optional<FoundMark> found = markOf(key))
        return "该凭证的发票（" + found->mark.asked + "）正在开具：" + markedBy(*found) +
               "。发票存入凭证之前，不能为该凭证再开发票！";
    if (DM->ado.queryText("select count(*) from foodin where 分厂=? and 凭证号=? and 开票状态>=?",
                          {key.at(0), key.at(1), kOldMarkRaise}) != "0")
        return QString("该凭证的发票正在开具。发票存入凭证之前，不能为该凭证再开发票！");
    return std::nullopt;
}

AbandonedIssue finishAbandonedIssue(QWidget* owner, const zv::odbc::Params& key) {
    // A mark of an earlier version: the voucher gets its state back, the mark stays in its row.
    const zv::odbc::Params oldMark{key.at(0), key.at(1), kOldMarkRaise};
    if (DM->ado.queryText("select count(*) from foodin where 分厂=? and 凭证号=? and 开票状态>=?", oldMark) !=
        "0")
        DM->ado.exec(
            "update foodin set 开票状态=开票状态-?,flag1=1 where 分厂=? and 凭证号=? and 开票状态>=?",
            {kOldMarkRaise, key.at(0), key.at(1), kOldMarkRaise});
    for (std::optional<FoundMark> found = markOf(key); found; found = markOf(key)) {
        const InvoiceStep issued = issuedStep(key, found->mark);
        const QString invoice = describedInvoice(*issued.issued);
        const QString voucher = issued.voucher();
        const QString interrupted =
            voucher + "的" + invoice + "开具时程序中断了，没有存入凭证（" + markedBy(*found) + "）。";
        if (fmMain->GetModuleRight("RKJS") < 2) {
            zv::forms::showMessage(owner, interrupted + "请由有结算权限的操作员在结算或开票窗口中处理。");
            return AbandonedIssue::Left;
        }
        std::optional<bool> out;
        QString toldBy;
        if (found->mark.type == kElectronicType) {
            out = electronicInvoiceIssued(key, *issued.issued);
            toldBy =
                out ? "网络开票软件答复：这张电子发票" + QString(*out ? "已经开具" : "没有开具") + "。" : "";
        }
        if (!out) {
            const int answer = zv::forms::messageBox(
                owner,
                interrupted + "\n请查看开票软件和打印出的发票：这张发票开出来了吗？\n“是”：把" + invoice +
                    "存入" + voucher + "；“否”：撤销这次开票，再为该凭证开票；“取消”：暂不处理。",
                "提醒", zv::forms::MB_YESNOCANCEL | zv::forms::MB_ICONQUESTION | zv::forms::MB_NODEFAULT);
            if (answer != zv::forms::IDYES && answer != zv::forms::IDNO)
                return AbandonedIssue::Left;
            out = answer == zv::forms::IDYES;
        }
        if (!*out) {
            const InvoiceStep notIssued{key, found->mark};
            runStep(notIssued, [&] { unmark(notIssued); });
            continue;
        }
        if (!recordIssued(owner, issued, toldBy + invoice + "已经开出"))
            return AbandonedIssue::Left;
        // The clerk who answered sees the voucher done as after a print; one not asked is told.
        if (!toldBy.isEmpty())
            zv::forms::showMessage(owner, toldBy + finished(issued, {}) + "。");
        return AbandonedIssue::Recorded;
    }
    return AbandonedIssue::None;
}

void moveOldMarks() {
    if (DM->ado.queryText("select count(*) from foodin where 开票状态>=?", {kOldMarkRaise}) != "0")
        DM->ado.exec("update foodin set 开票状态=开票状态-?,flag1=1 where 开票状态>=?",
                     {kOldMarkRaise, kOldMarkRaise});
}

void finishEarlierInvoices() {
    static bool oldMarksMoved = false;
    if (!std::exchange(oldMarksMoved, true))
        moveOldMarks();
    CheckedSave(kKind, DM->ado, finish).run([](int) { return CheckedSave::Written{}; });
}

bool issueInvoice(const InvoiceIssue& issue) {
    InvoiceStep step = markIssuing(issue);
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
    return recordIssued(fmWait, step, issue.issuedText(*issued));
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
