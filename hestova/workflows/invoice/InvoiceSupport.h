// What the two invoice routes of the service object share.
#pragma once

#include "InvoiceRequest.h"
#include "TfmWait.h"
#include "VoucherTexts.h"
#include "odbc/connection.h"

#include <optional>

namespace hestova::invoice {

// Every column of the voucher's row of v_foodin (key: branch, number) as text; empty when there is none.
VoucherRow voucherRow(const zv::odbc::Params& key);

// Stores the settlement of the voucher waiting at flow state 3 (flow state 4, upload mark, stamps of
// the clerk and terminal, the seal of step 4); throws when the voucher has left flow state 3.
void storeSettlement(const zv::odbc::Params& key, const std::string& clerk, const std::string& terminal);

// While an invoice of a voucher is being issued, its 开票状态 is raised by this and a foodin_verify row
// of this type names the invoice, the terminal and the clerk.
constexpr int kIssuing = 10;
inline const QString kIssuingType = QStringLiteral("开票中");

// The message for a voucher whose invoice is being issued; nothing when none is.
std::optional<QString> invoiceBeingIssued(const zv::odbc::Params& key);

// One invoice of a voucher through one route.
struct InvoiceIssue {
    zv::odbc::Params key;
    InvoiceNumber asked;
    QString verifyType; // of the record
    InvoiceAlong along;
    // Puts the invoice out: the invoice issued, or nothing when none was (the reason told).
    std::function<std::optional<InvoiceNumber>()> output;
    // "发票…已经打印" of the invoice issued.
    std::function<QString(const InvoiceNumber&)> issuedText;
};

// Finishes the invoice steps that this program left unfinished when the connection dropped (kept
// across windows and restarts): an issued invoice is recorded with its own number, the mark of one not
// issued taken back. Throws EarlierSaveFound naming one it finished, SaveMayBeStored while the server
// is out of reach.
void finishEarlierInvoices();

// Marks the voucher as being issued (another terminal's mark stops it, told), puts the invoice out and
// records it in the voucher (number, code, 开票状态 2, flag1 1, the verify row of the mark) with what
// goes along. An invoice not put out takes the mark back. True when the invoice is issued and recorded.
bool issueInvoice(const InvoiceIssue& issue);

// The progress window tells the clerk what the program waits for while an invoicing program blocks.
class WaitingForInvoicing {
public:
    explicit WaitingForInvoicing(const QString& caption);

private:
    ShownProgress shown_;
};

} // namespace hestova::invoice
