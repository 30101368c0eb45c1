// The steps of one invoice under the lost-answer rule: its mark, its record, a step kept until it
// finishes. The issue and the finishing of an interrupted one share them.
#pragma once

#include "CheckedSave.h"
#include "InvoiceRequest.h"
#include "TextForms.h"
#include "odbc/connection.h"

#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace hestova::invoice {

// The invoice steps that outlive their window until they are finished.
extern const QString kStepKind;

// An invoice issued while the voucher took another one is kept in a verify row of this type.
inline const QString kDuplicateType = QStringLiteral("重复开票");

// The voucher's 发票号, 发票代码 and 开票状态 as text.
struct SeenInvoice {
    QString number;
    QString code;
    QString state;
    friend bool operator==(const SeenInvoice&, const SeenInvoice&) = default;
};

// The mark of one invoice: the type of its route, the invoice asked for ("number,code"), the terminal
// and the clerk, written at or after `since` (server time), and the voucher's invoice it saw.
struct IssueMark {
    QString type;
    QString asked;
    QString terminal;
    QString clerk;
    QString since;
    std::optional<SeenInvoice> seen = std::nullopt;
};

// The lease row of another program's mark as the clerk who finishes the mark saw it: its owner and
// last renewal, both empty when there was none.
struct SeenLease {
    QString owner;
    QString renewed;
    friend bool operator==(const SeenLease&, const SeenLease&) = default;
};

// One step of an invoice as its record in the store keeps it: the voucher, the mark and, once the
// invoice is out, what is recorded. A step that finishes another program's lapsed mark takes it over
// first, while the mark's lease row holds what was seen (takenOver; earlier versions kept it with the step).
struct InvoiceStep {
    zv::odbc::Params key;
    IssueMark mark;
    std::optional<InvoiceNumber> issued = std::nullopt;
    QString verifyType = {};
    InvoiceAlong along = {};
    std::optional<SeenLease> takenOver = std::nullopt;
    bool issuedNow = false; // put out by this press, not found out afterwards (not kept with the step)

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
        if (mark.seen) {
            values.insert("原发票号", mark.seen->number);
            values.insert("原发票代码", mark.seen->code);
            values.insert("原开票状态", mark.seen->state);
        }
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
    static InvoiceStep from(const CheckedSave::Written& values);
};

// What running a step met beside its own outcome.
struct StepNotes {
    QStringList earlier;      // unfinished earlier steps finished first, named
    bool mayBeStored = false; // the step failed with its answer lost: it may be stored
    QString fileProblem;      // why the file of kept steps did not take it (kept until the program ends)
};

// "number,code", as the verify rows hold an invoice.
QString joined(const InvoiceNumber& invoice);
InvoiceNumber splitInvoice(const QString& printed);
// "发票<number>（代码<code>）".
QString describedInvoice(const InvoiceNumber& invoice);

// The voucher other than `key`'s that records the invoice, named ("凭证8", another branch's with its
// branch); nothing when none does.
std::optional<QString> otherVoucherRecording(const zv::odbc::Params& key, const InvoiceNumber& invoice);

// The mark's verify row still stands (`locking`: read for update).
bool markStands(const InvoiceStep& step, bool locking = false);

// The steps that record one invoice number and code run one after another on the whole server: each
// one reads what every earlier one recorded, so that no two vouchers record one invoice. The other
// steps run at once.
zv::odbc::RetryPolicy stepPolicy(const InvoiceStep& step);

// What taking a mark back did.
enum class MarkTaken {
    Taken,
    Gone, // finished by another already
};
// Takes the mark back: no invoice was issued. A mark of an earlier version gives the voucher its state
// back and sends it again.
MarkTaken takeMarkBack(const InvoiceStep& step);

// What recording an issued invoice did beside recording it.
struct Recorded {
    QString untold;    // what could not go along, told after the record
    QString keptApart; // the voucher did not take it: why, and which invoice to void
};
// Records the issued invoice in the voucher and in the mark's verify row, with what goes along, once:
// a record found stored is left as it is. Only while the mark still stands, the voucher holds the
// invoice the mark saw and no other voucher records this one: otherwise the voucher keeps its own and
// this one is kept in a verify row of kDuplicateType.
Recorded recordInvoice(const InvoiceStep& step);
// The clerk's message for a step stopped because the mark's program answered again (takeOver).
QString ownerAnswered(const InvoiceStep& step);
// What finishing a step did, in the clerk's words.
QString stepDone(const InvoiceStep& step, const Recorded& recorded);
// Finishes a step whose answer was lost or that was kept, once its session has ended (CheckedSave::Find);
// one whose mark another program still renews is left to it (SaveLeftToItsProgram).
std::optional<QString> finishStep(const CheckedSave::Written& values, bool show);

// Runs one step under the lost-answer rule; an unfinished earlier step found first is finished, and
// this one run after it. A step that fails, for whatever reason, is kept until it finishes, and the
// error thrown.
void runStep(const InvoiceStep& step, const std::function<void()>& statements, StepNotes& notes);
void runStep(const InvoiceStep& step, const std::function<void()>& statements);

// Records the issued invoice; every failure is told as what happened in a box on `owner`, and an
// invoice not recorded is kept. True when it is recorded with all that goes along.
bool recordIssued(QWidget* owner, const InvoiceStep& step, const QString& issuedText);

} // namespace hestova::invoice
