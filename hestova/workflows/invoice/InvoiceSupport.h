// What the two invoice routes of the service object share.
#pragma once

#include "InvoiceRequest.h"
#include "TfmWait.h"
#include "VoucherTexts.h"
#include "odbc/connection.h"

namespace hestova::invoice {

// Every column of the voucher's row of v_foodin (key: branch, number) as text; empty when there is none.
VoucherRow voucherRow(const zv::odbc::Params& key);

// Stores an issued invoice in the voucher (number, code, 开票状态 2, flag1 1) with a foodin_verify
// row "<number>,<code>" of the type verifyType gives, and runs alongWith, in one transaction. When
// that fails, tells the clerk that `issued` (the invoice exists) but is not stored, and gives false.
bool recordInvoice(const zv::odbc::Params& key, const InvoiceNumber& invoice,
                   const std::function<QString()>& verifyType, const std::function<void()>& alongWith,
                   const QString& issued);

// The progress window tells the clerk what the program waits for while an invoicing program blocks.
class WaitingForInvoicing {
public:
    explicit WaitingForInvoicing(const QString& caption);

private:
    ShownProgress shown_;
};

} // namespace hestova::invoice
