// The purchase invoice as the invoice control takes it: the request text of one voucher, the unit
// price that the control's amount check accepts, and the current invoice that the control reports.
#pragma once

#include "VoucherTexts.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hestova::invoice {

// A voucher that cannot be invoiced; what() is the clerk's message.
class InvoiceRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What PrintInvoice is asked to do (its type argument).
enum InvoiceType : int {
    IssueInvoice = 2, // an ordinary invoice
    VoidInvoice = 3,  // a red invoice that reverses the voucher's issued one
};

// An issued invoice: its code and its 8-digit number.
struct InvoiceNumber {
    std::string code;
    std::string number;
    friend bool operator==(const InvoiceNumber&, const InvoiceNumber&) = default;
};

// What is stored with an invoice beside its record.
struct InvoiceAlong {
    struct Settlement {
        std::string clerk;
        std::string terminal;
    };
    std::optional<Settlement> settles; // the voucher waits at flow state 3 and is settled with it
    bool usesReprint = false;          // an approved settlement reprint request is used up
};

// Whole kilograms as tonnes with three decimals ("20.345").
std::string tonnes(long long kilograms);

// The control's amount check of an invoice line: num × price in double precision within 0.001 of cash.
bool controlAcceptsAmount(std::string_view num, std::string_view price, std::string_view cash);

// The unit price sent with num tonnes and the amount cash: the actual price per tonne rounded to a
// whole number (halves to even) when the control accepts it, otherwise cash ÷ num to six decimals
// (without trailing zeros). Throws InvoiceRefused for a num that is not positive or a price or amount
// that is not a number.
std::string invoicePrice(std::string_view num, std::string_view actualPrice, std::string_view cash);

// The column of the amount printed on the invoice.
inline constexpr const char* kPrintedAmountColumn = "应付款";

// The request of a voucher row of v_foodin (姓名, 身份证, 原粮品名, 净重, 实际单价, 应付款 and the
// columns that `chosenFields`, system parameter 1102, names), with the reversed invoice for a red
// one. Values are escaped. Throws InvoiceRefused when the net weight is not positive or the price or
// the amount is not a number.
std::string invoiceRequest(const VoucherRow& row, std::string_view chosenFields,
                           const std::optional<InvoiceNumber>& reversed);

// What the invoicing software of this terminal tells of an earlier request whose answer was lost.
struct SoftwareAnswer {
    std::optional<InvoiceNumber> current; // its current invoice; nothing when it does not tell
    // It has not answered since, or its block still holds a request: the earlier one may still be
    // issued.
    bool requestMayWait = false;
    // It tells that it has no current invoice: none to issue on (no blank invoice left, or not running).
    bool noCurrent = false;
};

// The current invoice from the attributes InvCode and InvNo of the reply of GetCurInv; the number
// as 8 digits. nullopt when the number is not a number.
std::optional<InvoiceNumber> currentInvoice(std::string_view code, std::string_view number);

} // namespace hestova::invoice
