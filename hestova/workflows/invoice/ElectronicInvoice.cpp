/*
 * Builds the XML issue request that the network invoicing software takes for one voucher row, and
 * reads single values back out of its replies. electronicInvoiceRequest picks the quantity and
 * amount columns by the pricing mode and refuses a non-numeric or non-positive quantity with
 * InvoiceRefused. It then derives the total and the unit price and appends one header element list
 * and one line-item list, each value escaped through element. replyValue extracts the text of one
 * tag, and isReplyOk and replyMessage use it to read the result code and the message.
 */
#include "ElectronicInvoice.h"

#include "InvoiceRequest.h"
#include "decimal/decimal.h"
#include "text/format_float.h"
#include "text/xml_text.h"

namespace hestova::invoice {
namespace {

// A column missing from the row reads as empty text rather than failing the lookup.
std::string column(const VoucherRow& row, std::string_view name) {
    const auto it = row.find(name);
    return it == row.end() ? std::string() : it->second;
}

// Only the value is escaped, not the tag name, so callers pass fixed tag names.
std::string element(std::string_view name, std::string_view value) {
    return "<" + std::string(name) + ">" + zv::escapeXml(value) + "</" + std::string(name) + ">";
}

} // namespace

const std::string kCurrentInvoiceQuery =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><INPUT_CONDITION><PYCODE>"
    "JBCL1</PYCODE></INPUT_CONDITION></ROOT>";

// Only the exact text 标准单价 selects 实付款2; any other mode, including an empty one, uses 实付款.
const char* invoicedAmountColumn(std::string_view priceMode) {
    return priceMode == "标准单价" ? "实付款2" : "实付款";
}

std::string electronicInvoiceRequest(const VoucherRow& row, const IssueContext& context) {
    const bool standard = context.priceMode == "标准单价";
    const char* quantityColumn = standard ? "干粮净重" : "净重";
    const std::string quantityText = column(row, quantityColumn);
    const std::string amountText = column(row, invoicedAmountColumn(context.priceMode));
    const std::optional<zv::Decimal> quantity = zv::Decimal::parse(quantityText);
    const std::optional<zv::Decimal> amount = zv::Decimal::parse(amountText);
    // When only the amount fails to parse the message names 实付款, even in 标准单价 where the amount was
    // read from 实付款2; when the quantity fails, its own column is named.
    if (!quantity || !amount)
        throw InvoiceRefused(std::string("该凭证的") + (quantity ? "实付款" : quantityColumn) +
                             "不是数字，不能开票！");
    // Refusing zero and negative quantities here also keeps the division for the unit price from
    // dividing by zero.
    if (quantity->isZero() || quantity->isNegative())
        throw InvoiceRefused(std::string("该凭证的") + quantityColumn + "为0，不能开票！");
    // Money in yuan with its two decimals, however the database writes it.
    const std::string total = zv::formatFloat("0.00", *amount);
    // The unit price is amount ÷ quantity rounded half away from zero to four places; for example
    // 1000.00 ÷ 3 gives 333.3333.
    const std::string price =
        zv::formatFloat("##0.0000", amount->divide(*quantity, 4, zv::RoundingMode::HalfAwayFromZero));
    const std::string inspector = column(row, "检验员");

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><SG_FP_XX><FPT class=\"FPT\">";
    const std::pair<const char*, std::string> invoice[] = {
        {"PYCODE", "JBCL1"},
        {"KPLX", "1"},
        {"XHFBH", ""},
        {"XHFMC", column(row, "姓名")},
        {"XHFSBH", ""},
        {"XHFDZ", column(row, "地址")},
        {"XHFDH", ""},
        {"FP_DM", context.invoiceCode},
        {"FPHM", context.invoiceNumber},
        {"KPRQ", context.date},
        {"YFPDM", context.invoiceCode},
        {"YFPHM", ""},
        {"KPHJJE", total},
        {"SKY", inspector},
        {"KPY", inspector},
        {"BZ", ""},
        {"XHFYHZH", ""},
        {"XHFSFZH", column(row, "身份证")},
        {"FKFYHZH", ""},
        {"SPLYD", ""},
        {"HYFL", "批发业"},
    };
    // Elements are written in array order; the invoice code fills both FP_DM and YFPDM.
    for (const auto& [name, value] : invoice)
        text += element(name, value);
    text += "</FPT><SPH_JLS class=\"SPH_JL;\" size=\"1\"><SPH_JL>";
    const std::pair<const char*, std::string> line[] = {
        {"SPHXH", "1"},
        {"SPDM", ""},
        {"SPMC", column(row, "原粮品名")},
        {"SPJC", ""},
        {"SPDJ", price},
        {"SPSL", quantityText},
        {"SPJE", total},
        {"GGXH", column(row, "等级")},
        {"JLDW_DM", ""},
        {"JLDW_MC", "公斤"},
        {"ZDY1", ""},
        {"BZ", ""},
    };
    for (const auto& [name, value] : line)
        text += element(name, value);
    return text + "</SPH_JL></SPH_JLS></SG_FP_XX></ROOT>";
}

std::optional<std::string> replyValue(std::string_view reply, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const auto start = reply.find(open);
    const auto end = reply.find(close);
    // The last test rejects a closing tag found before the opening one; adjacent tags still give
    // an empty string, not nullopt.
    if (start == std::string_view::npos || end == std::string_view::npos || end < start + open.size())
        return std::nullopt;
    return zv::unescapeXml(reply.substr(start + open.size(), end - start - open.size()));
}

bool isReplyOk(std::string_view reply) {
    // Comparing the optional with "0000" is false when JG_DM is missing, so a reply without a
    // result code is not ok.
    return replyValue(reply, "JG_DM") == "0000";
}

std::string replyMessage(std::string_view reply) {
    return replyValue(reply, "JG_MS").value_or("");
}

} // namespace hestova::invoice
