// The electronic invoice as the network invoicing software takes it: the query of the current
// invoice, the issue request of one voucher, and the values of its replies.
#pragma once

#include "InvoiceRequest.h"
#include "VoucherTexts.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hestova::invoice {

// The query of the current invoice code and number (service QUERY_CUR_INV_NO).
extern const std::string kCurrentInvoiceQuery;

// What an issue request needs besides the voucher row.
struct IssueContext {
    std::string priceMode;     // 实际单价 or 标准单价
    std::string invoiceCode;   // from the query
    std::string invoiceNumber; // from the query
    std::string date;          // yyyy-mm-dd
};

// The column of the amount an electronic invoice carries: 实付款, or 实付款2 in 标准单价.
const char* invoicedAmountColumn(std::string_view priceMode);

// The issue request (service INVOICE) of a row of v_foodin: seller 姓名, 地址, 身份证; inspector
// 检验员; variety 原粮品名 and grade 等级; quantity in kilograms and amount by the pricing mode
// (净重 and 实付款, or 干粮净重 and 实付款2 in 标准单价), the amount with two decimals; the unit price
// amount ÷ quantity to four decimals. Values are escaped. Throws InvoiceRefused for a quantity or amount that
// is not a number or a quantity that is not positive.
std::string electronicInvoiceRequest(const VoucherRow& row, const IssueContext& context);

// The text between the first <tag> and the first </tag> of a reply, with character references
// decoded; nothing when either is missing or they stand the wrong way round.
std::optional<std::string> replyValue(std::string_view reply, std::string_view tag);

// JG_DM is exactly "0000".
bool isReplyOk(std::string_view reply);
// JG_MS, empty without one.
std::string replyMessage(std::string_view reply);

} // namespace hestova::invoice
