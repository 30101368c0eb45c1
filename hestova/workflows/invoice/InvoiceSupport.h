// What the two invoice routes of the service object share.
#pragma once

#include "InvoiceRequest.h"
#include "LockHolder.h"
#include "TfmWait.h"
#include "VoucherTexts.h"
#include "odbc/connection.h"

#include <optional>
#include <stdexcept>

class QWidget;

namespace hestova::invoice {

// Every column of the voucher's row of v_foodin (key: branch, number) as text; empty when there is none.
VoucherRow voucherRow(const zv::odbc::Params& key);

// Stores the settlement of the voucher waiting at flow state 3 (flow state 4, upload mark, stamps of
// the clerk and terminal, the seal of step 4); throws when the voucher has left flow state 3.
void storeSettlement(const zv::odbc::Params& key, const std::string& clerk, const std::string& terminal);

// While an invoice of a voucher is being issued, a foodin_verify row of one of these types names the
// invoice asked for ("number,code"), the terminal, the clerk and the start. The row stays in the
// depot; the voucher's own columns do not change until the invoice is recorded. The issuing program
// owns the mark whatever happens to its connection and renews its lease while it works (IssueLease.h):
// a mark is left only when its lease has lapsed.
inline const QString kPrintingType = QStringLiteral("开票中");       // the tax software's print
inline const QString kElectronicType = QStringLiteral("电子开票中"); // the electronic invoice
// Marks of earlier versions raised 开票状态 by this instead.
constexpr int kOldMarkRaise = 10;

// The message for a voucher whose invoice is being issued; nothing when none is. Where a session holds
// the voucher against other terminals (`holder`), its host is named, and the time to try again is when the
// voucher can be taken: the later of the lease's lapse and that session's end.
std::optional<QString> invoiceBeingIssued(const zv::odbc::Params& key,
                                          const std::optional<LockHolder>& holder = std::nullopt);

// For a voucher whose settlement lock could not be taken: when its mark is this program's own, the
// holder is a session this program lost, not another terminal; the message for a press of `work` says
// so. Nothing otherwise.
std::optional<QString> ownMarkLockedByLostSession(const zv::odbc::Params& key, const QString& work);

// What became of a voucher's invoice whose program ended while it was being issued.
enum class AbandonedIssue {
    None,     // no mark (left): the voucher is worked on as usual
    Recorded, // the invoice came out and is recorded as a finished print records it
    Left,     // the mark stays or the record did not finish, told
};

// For one that holds the voucher's settlement lock: finishes an invoice whose mark was left, its
// owner's lease lapsed, or one of this program's own whose outcome is unknown. Another program's live
// mark turns the clerk away. A clerk with the settlement right is asked whether the invoice, made out
// to the voucher's grower for its amount, came out (no default answer; at the mark's terminal told what
// its invoicing software answers, its current number being a hint only, at another told that the request
// may still wait in that terminal's software and come out later as a second invoice to void, to be looked
// at there first): yes records it as that invoice, no takes the mark back; while the request may still
// wait in this terminal's software, no leaves the mark, told why. Boxes on `owner`.
AbandonedIssue finishAbandonedIssue(QWidget* owner, const zv::odbc::Params& key);

// The invoicing software did not answer the request: the invoice may be issued or not. what() is the
// clerk's message; the mark stays until it is found out.
class InvoiceOutcomeUnknown : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One invoice of a voucher through one route.
struct InvoiceIssue {
    zv::odbc::Params key;
    InvoiceNumber asked;
    QString verifyType; // of the record
    InvoiceAlong along;
    bool electronic = false;
    // Puts the invoice out: the invoice issued, or nothing when it is known that none was (the reason
    // told); throws InvoiceOutcomeUnknown when the software did not answer. Any other exception leaves
    // the outcome unknown too: the request may have left.
    std::function<std::optional<InvoiceNumber>()> output;
    // "发票…已经打印" of the invoice issued.
    std::function<QString(const InvoiceNumber&)> issuedText;
};

// Marks of earlier versions raised 开票状态 by kOldMarkRaise: their vouchers get their state back
// (sent again), the marks stay in their verify rows.
void moveOldMarks();

// Finishes the invoice steps that this program left unfinished (kept across windows and restarts): an
// issued invoice is recorded with its own number, the mark of one not issued taken back. Moves the
// marks of earlier versions first, once per run. Throws EarlierSaveFound naming one it
// finished, SaveMayBeStored while the server is out of reach. Then a request that a killed run of this
// terminal's program sent, whose mark another terminal has taken back since: once this terminal's software
// holds it no more, the clerk is asked whether it came out, and one that did is kept apart (重复开票),
// told which invoice to void; a clerk who leaves it open stops the press (LostSaveMessage).
void finishEarlierInvoices();

// Marks the voucher as being issued, keeps the request in the program's store while it is out (for a
// run after a killed one), puts the invoice out and records it in the voucher (number, code,
// 开票状态 2, flag1 1, the verify row of the mark) with what goes along; the settlement only while the
// voucher still waits for it. The mark's lease is renewed meanwhile. An invoice known not to be put out
// takes the mark back; one whose outcome is unknown (output failed) leaves it, told. An issued invoice whose
// record fails is kept until it is recorded. True when the invoice is issued and recorded.
bool issueInvoice(const InvoiceIssue& issue);

// The progress window tells the clerk what the program waits for while an invoicing program blocks.
class WaitingForInvoicing {
public:
    explicit WaitingForInvoicing(const QString& caption);

private:
    ShownProgress shown_;
};

} // namespace hestova::invoice
