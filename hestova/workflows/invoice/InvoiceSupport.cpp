#include "InvoiceSupport.h"

#include "CheckedSave.h"
#include "ElectronicInvoice.h"
#include "InvoiceSteps.h"
#include "IssueLease.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "UnresolvedSaves.h"
#include "decimal/decimal.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "text/format_float.h"

#include <algorithm>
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
    CheckedSave save(kStepKind, DM->ado, [&](const CheckedSave::Written& values, bool show) {
        lost = true;
        return finishStep(values, show);
    });
    const QString stopped = "与数据库的连接中断了，本次开票已经停止，没有打印，也没有开票，请重新开票。";
    try {
        save.run([&](int) {
            step.mark.since = QString::fromStdString(DM->ado.queryText("select cast(now() as char)"));
            step.mark.seen = voucherInvoice(issue.key);
            DM->ado.exec("insert into foodin_verify (分厂,MAC,凭证号,类型,打印字符串,打印人,打印时间) "
                         "values(?,?,?,?,?,?,now())",
                         {issue.key.at(0), qv(step.mark.terminal), issue.key.at(1), qv(step.mark.type),
                          qv(step.mark.asked), qv(step.mark.clerk)});
            takeLease(step);
            return step.written();
        });
    } catch (const SaveNotStored&) {
        throw LostSaveMessage(stopped.toStdString());
    }
    if (lost)
        throw LostSaveMessage(stopped.toStdString());
    return step;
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

// "终端…（its description）".
QString terminalOf(const FoundMark& found) {
    return "终端" + found.mark.terminal +
           (found.terminalName.isEmpty() ? QString() : "（" + found.terminalName + "）");
}

QString markedBy(const FoundMark& found) {
    return found.mark.clerk + "，" + terminalOf(found) + "，" + found.started + "开始";
}

// A request sent to the invoicing software stays in the program's store until its outcome is handled:
// a run started after a killed one finds it there, also once another terminal has taken its mark back.
const QString kSentKind = QStringLiteral("发票请求/foodin");

QString sentId(const InvoiceStep& step) {
    return kSentKind + "/" + textOf(step.key.at(0)) + "/" + textOf(step.key.at(1)) + "/" + step.mark.asked +
           "/" + step.mark.terminal;
}

void keepSent(const InvoiceStep& step) {
    try {
        UnresolvedSaves::ofProgram().remember(
            {kSentKind, step.written(), sentId(step), UnresolvedSaves::thisProgram()});
    } catch (const UnresolvedFileError&) {
        // Kept for the program's life; its mark stays the guard against another invoice.
    }
}

void forgetSent(const InvoiceStep& step) {
    try {
        UnresolvedSaves::ofProgram().forget(sentId(step));
    } catch (const UnresolvedFileError&) {
        // Forgotten for the program's life; a later run finds it recorded, or asks again.
    }
}

// The step that records the invoice of a mark as a finished print would have recorded it.
InvoiceStep issuedStep(const zv::odbc::Params& key, const IssueMark& mark) {
    InvoiceStep step{key, mark, splitInvoice(mark.asked)};
    if (!step.mark.seen)
        step.mark.seen = voucherInvoice(key);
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

// What the invoicing software of this terminal tells, for a mark of this terminal.
SoftwareAnswer softwareOf(const IssueMark& mark) {
    return mark.type == kElectronicType ? fmWait->ElectronicInvoiceSoftware()
                                        : fmWait->PrintedInvoiceSoftware();
}

QString softwareName(const IssueMark& mark) {
    return mark.type == kElectronicType ? "网络开票软件" : "开票软件";
}

// What a request left waiting in the software may still become.
QString comesOutLater(const IssueMark& mark) {
    return mark.type == kElectronicType ? "开具" : "打印出来";
}

// What this terminal's software told, for the question. Its current number is a hint either way: past
// the one asked it says only that the software issued that number, not for which voucher; still the one
// asked it does not say that the invoice did not come out.
QString softwareAnswered(const IssueMark& mark, const SoftwareAnswer& answer, const InvoiceNumber& asked) {
    const bool electronic = mark.type == kElectronicType;
    const QString software = "本终端的" + softwareName(mark);
    if (answer.requestMayWait)
        return software +
               (electronic ? "没有答复当前票号（它可能停住了或者没有运行）"
                           : "没有就绪（它的交换区可能仍有发票在等待打印，也可能它停住了或者没有运行）") +
               "：这张发票的请求可能仍在" + softwareName(mark) + "中等待，稍后可能" + comesOutLater(mark) +
               "。";
    if (answer.noCurrent)
        return software + "显示没有当前票号（它可能没有可开的空白发票了，也可能没有运行）。";
    const std::optional<InvoiceNumber>& current = answer.current;
    if (!current)
        return software + "没有答复当前票号。";
    const QString number =
        QString::fromStdString(current->number) + "（代码" + QString::fromStdString(current->code) + "）";
    if (current->code != asked.code)
        return software + "答复：当前票号是" + number + "。";
    if (current->number == asked.number)
        return software + "答复：当前票号仍是" + number +
               "，就是这张发票的号码；这不能说明这张发票没有开出，请以打印出的发票和开票软件中的记录为准。";
    bool currentIsNumber = false;
    bool askedIsNumber = false;
    const qint64 now = QString::fromStdString(current->number).toLongLong(&currentIsNumber);
    const qint64 wanted = QString::fromStdString(asked.number).toLongLong(&askedIsNumber);
    if (currentIsNumber && askedIsNumber && now > wanted)
        return software + "答复：当前票号是" + number +
               "，已经越过这张发票的号码；这只说明这个号码已经开出，不能说明开给了哪张凭证（也可能是在本程序"
               "以外开具的发票）。";
    return software + "答复：当前票号是" + number + "。";
}

// Whom the mark's invoice is made out to and its amount, as the voucher gives them: "开给…、金额…元的".
QString madeOutTo(const zv::odbc::Params& key, const IssueMark& mark) {
    const VoucherRow row = voucherRow(key);
    const auto value = [&](std::string_view name) {
        const auto found = row.find(name);
        return found == row.end() ? std::string() : found->second;
    };
    const std::string amount =
        value(mark.type == kElectronicType ? invoicedAmountColumn(fmMain->PriceMode.toStdString())
                                           : kPrintedAmountColumn);
    const std::optional<zv::Decimal> decimal = zv::Decimal::parse(amount);
    return "开给" + QString::fromStdString(value("姓名")) + "、金额" +
           QString::fromStdString(decimal ? zv::formatFloat("0.00", *decimal) : amount) + "元的";
}

// The interrupted invoice's question: where to look before answering, and what the invoice shows.
QString lookFirst(const FoundMark& found, const QString& madeOut) {
    const QString asked = "这张" + madeOut + "发票开出来了吗？";
    if (found.mark.terminal == fmMain->TerminalMac)
        return "请查看本终端的开票软件和打印出的发票：" + asked;
    return "请先到" + terminalOf(found) + "查看那里的" + softwareName(found.mark) + "和" +
           (found.mark.type == kElectronicType ? "开出的发票" : "打印机") + "，再回答：" + asked;
}

// 否 at another terminal than the mark's: its software cannot be asked from here, and a request that
// still waits there may come out later.
QString noElsewhere(const FoundMark& found) {
    return "撤销这次开票，再为该凭证开票（只在" + terminalOf(found) + "的" + softwareName(found.mark) +
           "中已经没有这张发票在等待时选“否”：仍在等待的话，它稍后可能" + comesOutLater(found.mark) +
           "，该凭证就重复开票了，多出一张" + (found.mark.type == kElectronicType ? "" : "纸质") +
           "发票，必须作废；这时请选“取消”，等那里的" + softwareName(found.mark) + "答复后再处理）";
}

// The question whether the invoice of a mark came out: where to look first and what each answer does.
// An invoice another voucher records is never recorded here: 是 keeps it apart, to be checked. While
// its request may still wait in this terminal's software, 否 leaves the mark; at another terminal the
// clerk is told that it may still wait there.
QString whetherOut(const QString& interrupted, const FoundMark& found, const InvoiceStep& issued,
                   const QString& softwareSaid, bool requestMayWait) {
    const QString invoice = describedInvoice(*issued.issued);
    const QString voucher = issued.voucher();
    const std::optional<QString> holder = otherVoucherRecording(issued.key, *issued.issued);
    const QString held =
        holder ? *holder + "已经存入了" + invoice + "，它不能再存入" + voucher + "。" : QString();
    const QString yes = holder ? "记入" + voucher + "的打印记录（" + kDuplicateType + "），不存入" + voucher
                               : "存入" + voucher;
    const bool here = found.mark.terminal == fmMain->TerminalMac;
    const QString no = !here            ? noElsewhere(found)
                       : requestMayWait ? "还没有开出，但" + softwareName(found.mark) +
                                              "答复之前不撤销这次开票，也不为该凭证再开票"
                                        : QString("撤销这次开票，再为该凭证开票");
    const QString elsewhereSaid = here ? QString()
                                       : "这张发票的请求可能仍在" + terminalOf(found) + "的" +
                                             softwareName(found.mark) + "中等待，稍后可能" +
                                             comesOutLater(found.mark) + "，本终端无法向它核对。";
    return interrupted + "\n" + held + softwareSaid + elsewhereSaid +
           lookFirst(found, madeOutTo(issued.key, found.mark)) + "\n“是”：把" + invoice + yes + "；“否”：" +
           no + "；“取消”：暂不处理。";
}

} // namespace

std::optional<QString> invoiceBeingIssued(const zv::odbc::Params& key,
                                          const std::optional<LockHolder>& holder) {
    if (const std::optional<FoundMark> found = markOf(key)) {
        const QString told = "该凭证的发票（" + found->mark.asked + "）正在开具：" + markedBy(*found) +
                             "。发票存入凭证之前，不能为该凭证再开发票！";
        const MarkLease lease = leaseOf(key, found->mark);
        const bool live = lease.anotherProgramsLive();
        if (!live && !holder)
            return told;
        // The voucher can be taken once the lease has lapsed and the session that holds it has ended.
        const QString at = !holder ? lease.lapsesAt
                           : live  ? std::max(lease.lapsesAt, holder->endsAt)
                                   : holder->endsAt;
        if (!live)
            return told + "\n该终端的程序从" + lease.lastSign + "起没有回应，但数据库中仍有一个来自" +
                   holder->host + "的连接占用该凭证（" +
                   (holder->stopped ? QString("那里的程序可能停住了")
                                    : QString("那里可能有操作员正在处理该凭证，也可能那里的程序停住了")) +
                   "），请在" + at +
                   "以后再试：这个连接一直空闲的话，服务器到那时会结束它；关闭那里的程序可以更早结束等待。";
        const QString heldFrom = holder ? "（数据库中来自" + holder->host + "的连接占用该凭证）" : QString();
        // This terminal's mark whose owner runs here no more: a run before a restart, or of an older version.
        if (found->mark.terminal == fmMain->TerminalMac &&
            UnresolvedSaves::waitingProgram(lease.row.owner) != UnresolvedSaves::Waiting::Running)
            return told +
                   "\n这次开票是本终端的程序以前的一次运行留下的（那次运行已经结束、计算机重新启动过，"
                   "或者是旧版本的程序）" +
                   heldFrom + "，请在" + at + "以后再试。";
        return told + "\n该终端的程序仍在处理这次开票" + heldFrom + "，请在" + at +
               "以后再试；那里的程序运行期间这个时间会推后，关闭那里的程序可以更早结束等待。";
    }
    if (DM->ado.queryText("select count(*) from foodin where 分厂=? and 凭证号=? and 开票状态>=?",
                          {key.at(0), key.at(1), kOldMarkRaise}) != "0")
        return QString("该凭证的发票正在开具。发票存入凭证之前，不能为该凭证再开发票！");
    return std::nullopt;
}

std::optional<QString> ownMarkLockedByLostSession(const zv::odbc::Params& key, const QString& work) {
    const std::optional<FoundMark> found = markOf(key);
    if (!found || !leaseOf(key, found->mark).ours)
        return std::nullopt;
    return "与数据库的连接中断过，服务器还没有结束本程序断开的连接，该凭证仍被它占用（" +
           describedInvoice(splitInvoice(found->mark.asked)) + "由本程序开具，还没有核对），本次没有" + work +
           "。请稍后再试：程序会先核对这张发票，不会重复开票。";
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
        MarkLease lease = leaseOf(key, found->mark);
        if (lease.anotherProgramsLive()) {
            zv::forms::showMessage(owner, *invoiceBeingIssued(key));
            return AbandonedIssue::Left;
        }
        found->mark.seen = lease.seen;
        InvoiceStep issued = issuedStep(key, found->mark);
        const QString invoice = describedInvoice(*issued.issued);
        const QString voucher = issued.voucher();
        const QString interrupted =
            voucher + "的" + invoice +
            (lease.ours ? "开具时没有得到开票软件的答复，没有存入凭证（" + markedBy(*found) + "）。"
                        : "开具时程序中断了，没有存入凭证（" + markedBy(*found) +
                              (lease.ended ? "；设置开票标记的程序已经退出）。"
                                           : "；该终端的程序从" + lease.lastSign + "起没有回应，已经超过" +
                                                 QString::number(leaseTimes().lapse.count()) + "秒）。"));
        if (fmMain->GetModuleRight("RKJS") < 2) {
            zv::forms::showMessage(owner, interrupted + "请由有结算权限的操作员在结算或开票窗口中处理。");
            return AbandonedIssue::Left;
        }
        // The software tells only its current number, never whose an invoice is: the clerk decides.
        const bool here = found->mark.terminal == fmMain->TerminalMac;
        const SoftwareAnswer software = here ? softwareOf(found->mark) : SoftwareAnswer{};
        const QString softwareSaid =
            here ? softwareAnswered(found->mark, software, *issued.issued) : QString();
        const int answer = zv::forms::messageBox(
            owner, whetherOut(interrupted, *found, issued, softwareSaid, software.requestMayWait), "提醒",
            zv::forms::MB_YESNOCANCEL | zv::forms::MB_ICONQUESTION | zv::forms::MB_NODEFAULT);
        if (answer != zv::forms::IDYES && answer != zv::forms::IDNO)
            return AbandonedIssue::Left;
        const bool out = answer == zv::forms::IDYES;
        // A request that may still be issued is never followed by another for the voucher.
        if (!out && software.requestMayWait) {
            zv::forms::showMessage(owner, invoice + "的请求可能仍在" + softwareName(found->mark) +
                                              "中等待，稍后可能开出：为了不重复开票，本次没有撤销这次开票，"
                                              "也没有为" +
                                              voucher + "再开票。请等" + softwareName(found->mark) +
                                              "恢复运行并答复后再点击确认，程序会再次核对。");
            return AbandonedIssue::Left;
        }
        // Another program's mark is finished only once it is this program's, its lease still as seen here.
        if (!lease.ours) {
            issued.takenOver = lease.row;
            if (!takeOver(issued)) {
                zv::forms::showMessage(owner, ownerAnswered(issued) + "。");
                return AbandonedIssue::Left;
            }
            issued.takenOver.reset();
        }
        if (!out) {
            const InvoiceStep notIssued{key, found->mark};
            MarkTaken taken = MarkTaken::Taken;
            runStep(notIssued, [&] { taken = takeMarkBack(notIssued); });
            if (here)
                forgetSent(notIssued);
            if (taken == MarkTaken::Taken)
                continue;
            zv::forms::showMessage(owner, voucher + "的这次开票刚才已经由原来的终端完成，本次没有开票。"
                                                    "请核对凭证后再试。");
            return AbandonedIssue::Left;
        }
        // The clerk who answered sees the voucher done as after a print; one not recorded is kept.
        const bool recorded = recordIssued(owner, issued, invoice + "已经开出");
        if (here)
            forgetSent(issued);
        return recorded ? AbandonedIssue::Recorded : AbandonedIssue::Left;
    }
    return AbandonedIssue::None;
}

void moveOldMarks() {
    if (DM->ado.queryText("select count(*) from foodin where 开票状态>=?", {kOldMarkRaise}) != "0")
        DM->ado.exec("update foodin set 开票状态=开票状态-?,flag1=1 where 开票状态>=?",
                     {kOldMarkRaise, kOldMarkRaise});
}

namespace {

// Requests that an ended run of this terminal's program sent, whose mark is gone since without their
// invoice recorded for the voucher: another terminal took the mark back, and the request may have come out
// all the same. Once this terminal's software holds it no more, the clerk is asked whether it came out;
// 是 keeps it apart (重复开票), never over the voucher's invoice, told which one to void; 否 forgets it;
// 取消 stops the press, and the next one asks again.
void finishSentRequests() {
    for (const UnresolvedSave& kept : UnresolvedSaves::ofProgram().of(kSentKind)) {
        const InvoiceStep sent = InvoiceStep::from(kept.values);
        // Another terminal's software cannot be asked; a mark that stands is finished by its question.
        if (sent.mark.terminal != fmMain->TerminalMac || markStands(sent))
            continue;
        // The invoice that came out, where the software's answer was kept before the run ended.
        const QString printed = sent.issued ? joined(*sent.issued) : sent.mark.asked;
        if (DM->ado.queryText("select count(*) from foodin_verify where 分厂=? and 凭证号=? and 打印字符串=? "
                              "and 类型 not in (?,?)",
                              {sent.key.at(0), sent.key.at(1), qv(printed), qv(kPrintingType),
                               qv(kElectronicType)}) != "0") {
            forgetSent(sent); // recorded, or kept apart, already
            continue;
        }
        const SoftwareAnswer software = softwareOf(sent.mark);
        if (software.requestMayWait)
            continue; // asked once the software answers
        if (fmMain->GetModuleRight("RKJS") < 2)
            throw LostSaveMessage((sent.voucher() +
                                   "的发票请求是否开出还没有核对，请由有结算权限的操作员在结算或"
                                   "开票窗口中处理。")
                                      .toStdString());
        const InvoiceStep issued = issuedStep(sent.key, sent.mark);
        const QString invoice = describedInvoice(*issued.issued);
        const QString voucher = issued.voucher();
        const SeenInvoice now = voucherInvoice(sent.key);
        const FoundMark found{sent.mark, sent.mark.since, {}};
        const QString question =
            voucher + "的" + invoice + "开具时本终端的程序中断了，没有存入凭证（" + markedBy(found) +
            "），之后这次开票被撤销了" +
            (now.number.isEmpty()
                 ? QString()
                 : "，" + voucher + "已经存入了" +
                       describedInvoice({now.code.toStdString(), now.number.toStdString()})) +
            "。这张发票的请求当时已经发给" + softwareName(sent.mark) + "，可能已经" +
            comesOutLater(sent.mark) + "。\n" + softwareAnswered(sent.mark, software, *issued.issued) +
            lookFirst(found, madeOutTo(sent.key, sent.mark)) + "\n“是”：把" + invoice + "记入" + voucher +
            "的打印记录（" + kDuplicateType + "），不存入" + voucher +
            "，这张发票必须作废；“否”：不作记录；“取消”：暂不处理。";
        const int answer = zv::forms::messageBox(fmWait, question, "提醒",
                                                 zv::forms::MB_YESNOCANCEL | zv::forms::MB_ICONQUESTION |
                                                     zv::forms::MB_NODEFAULT);
        if (answer == zv::forms::IDYES)
            recordIssued(fmWait, issued, invoice + "已经开出"); // kept until recorded, told
        else if (answer != zv::forms::IDNO)
            throw LostSaveMessage((invoice + "是否开出还没有核对，本次没有继续。请查看本终端的" +
                                   softwareName(sent.mark) + "和打印出的发票后再试，程序会再次询问。")
                                      .toStdString());
        forgetSent(sent);
    }
}

} // namespace

void finishEarlierInvoices() {
    static bool oldMarksMoved = false;
    if (!std::exchange(oldMarksMoved, true))
        moveOldMarks();
    CheckedSave(kStepKind, DM->ado, finishStep).run([](int) { return CheckedSave::Written{}; });
    finishSentRequests();
}

namespace {

// The mark of an invoice not put out goes; one that another clerk recorded meanwhile is told.
void takeBackNotIssued(const InvoiceStep& step) {
    MarkTaken taken = MarkTaken::Taken;
    runStep(step, [&] { taken = takeMarkBack(step); });
    const InvoiceNumber asked = splitInvoice(step.mark.asked);
    if (taken == MarkTaken::Taken || voucherInvoice(step.key).number != QString::fromStdString(asked.number))
        return;
    zv::forms::showErrorBox(fmWait, "开票没有成功，但其他终端已经把" + describedInvoice(asked) + "存入" +
                                        step.voucher() + "：这张发票并没有开出，请查看开票软件后处理。");
}

} // namespace

bool issueInvoice(const InvoiceIssue& issue) {
    InvoiceStep step = markIssuing(issue);
    const LeaseRenewal renewing;
    keepSent(step);
    std::optional<InvoiceNumber> issued;
    // The mark stays this program's until the invoice is found out.
    const auto leftUnknown = [](const QString& told) {
        keepLeasesOfMarksLeft();
        zv::forms::showErrorBox(fmWait, told);
        return false;
    };
    try {
        issued = issue.output();
    } catch (const InvoiceOutcomeUnknown& unknown) {
        return leftUnknown(QString::fromUtf8(unknown.what()));
    } catch (const std::exception& error) {
        // The request may have left: a failure now does not tell whether the invoice comes out.
        return leftUnknown(
            zv::forms::errorText(error) + "\n" + describedInvoice(issue.asked) +
            "可能已经开出，也可能没有。该凭证的开票挂在开票软件上，发票存入凭证之前不会为它再开"
            "票。请查看开票软件，再点击确认：程序会先核对这张发票。");
    }
    if (!issued) {
        forgetSent(step);
        takeBackNotIssued(step);
        return false;
    }
    step.issued = issued;
    step.issuedNow = true;
    step.verifyType = issue.verifyType;
    step.along = issue.along;
    keepSent(step); // with the invoice that came out, for a run after one killed while recording it
    const bool recorded = recordIssued(fmWait, step, issue.issuedText(*issued)); // kept if not
    forgetSent(step);
    return recorded;
}

// The invoicing program blocks the event loop: the window is on the screen, painted, before it is called.
WaitingForInvoicing::WaitingForInvoicing(const QString& caption) : shown_(caption, 50) {}

} // namespace hestova::invoice
