/*
 * Builds the XML request that the invoice control takes for one voucher row, and picks a unit
 * price that the control's own amount check will pass. invoiceRequest rounds the net weight to
 * whole kilograms and converts it to tonnes. It then asks invoicePrice for a price that
 * controlAcceptsAmount accepts against the printed amount. Next it appends TradeData entries from
 * the field tables, each filled or blanked by whether the system parameter 1102 text names the
 * field. currentInvoice turns the number the control reports into eight digits.
 */
#include "InvoiceRequest.h"

#include "decimal/decimal.h"
#include "text/format_float.h"
#include "text/xml_text.h"

#include <cstdio>
#include <cstdlib>

namespace hestova::invoice {
namespace {

std::string column(const VoucherRow& row, std::string_view name) {
    const auto it = row.find(name);
    return it == row.end() ? std::string() : it->second;
}

// A column of the voucher as a number; `column` names it to the clerk.
zv::Decimal number(std::string_view text, const char* column) {
    const std::optional<zv::Decimal> value = zv::Decimal::parse(text);
    // Throwing here, instead of returning a default, stops invoicePrice at the first input that is
    // not a number and names its column to the clerk.
    if (!value)
        throw InvoiceRefused(std::string("该凭证的") + column + "不是数字，不能开票！");
    return *value;
}

[[noreturn]] void refuseNoNetWeight() {
    throw InvoiceRefused("该凭证的净重为0，不能开票！");
}

// The control reads a number as the longest decimal number at the start of its text.
double leadingDouble(std::string_view text) {
    // strtod needs a null-terminated string, which a string_view does not guarantee, hence the
    // copy; it stops at the first character that cannot continue a number and gives 0 when none
    // starts the text.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// How a chosen field's data is written.
enum class Data {
    Text,   // the column's text
    Tonnes, // kilograms / 1000, "##0.000"
    Staff,  // one blank + the column's text
};

// word is searched for in the 1102 text, column is read from the row, and key names the TradeData
// entry.
struct TradeField {
    const char* word;   // in system parameter 1102
    const char* column; // of v_foodin
    const char* key;
    Data data;
};

// The order of each table is the order of its TradeData entries in the request.
constexpr TradeField kWeighingFields[] = {
    {"等级", "等级", "BUS_RANK", Data::Text},
    {"水分", "水分", "BUS_WATER", Data::Text},
    {"杂质", "杂质", "BUS_INCLUSION", Data::Text},
    {"化验单号", "检验单号", "BUS_ASSAY_BILLNO", Data::Text},
    {"毛重", "毛重", "BUS_TOTAL_WEIGHT", Data::Tonnes},
    {"皮重", "皮重", "BUS_TARE", Data::Tonnes},
};
constexpr TradeField kAdmixtureField{"掺杂扣重", "掺杂扣重", "BUS_INCLUSION_WEIGHT", Data::Tonnes};
constexpr TradeField kStaffFields[] = {
    {"结算员", "结算员", "BUS_SETTLE_MAN", Data::Staff},
    {"检质员", "检验员", "BUS_QUALITY_CHECKER", Data::Staff},
    {"录入员", "录入员", "BUS_INPUT_MAN", Data::Staff},
    {"检斤员", "毛重员", "BUS_CHECK_WEIGHT", Data::Staff},
    {"车种", "车马标志", "BUS_CAR_KIND", Data::Staff},
    {"车号", "车牌号", "BUS_CAR_NO", Data::Staff},
};

// Rounds half away from zero to whole kilograms, so 20344.5 becomes 20345; text that is not a
// number counts as 0, which invoiceRequest refuses for the net weight.
long long kilograms(std::string_view text) {
    const std::optional<zv::Decimal> value = zv::Decimal::parse(text);
    return value ? value->round(0, zv::RoundingMode::HalfAwayFromZero).toInt64() : 0;
}

std::string tradeData(const std::string& key, const std::string& data) {
    return "<TradeData name=\"" + key + "\" data=\"" + zv::escapeXml(data) + "\"/>";
}

// The field's data when 1102 chooses it; otherwise empty data (a blank for the staff fields).
std::string chosenData(const TradeField& field, const VoucherRow& row, std::string_view chosenFields) {
    // A plain substring search, so a word that appears inside any other text of 1102 also counts
    // as chosen.
    if (chosenFields.find(field.word) == std::string_view::npos)
        return field.data == Data::Staff ? " " : "";
    const std::string text = column(row, field.column);
    switch (field.data) {
    case Data::Tonnes:
        // For example 1234.6 kg rounds to 1235 and is written 1.235.
        return tonnes(kilograms(text));
    case Data::Staff:
        return " " + text;
    case Data::Text:
        break;
    }
    return text;
}

} // namespace

// Multiplies by an exact decimal 0.001 so no binary rounding enters: 20345 gives 20.345, and 5
// gives 0.005 through the format's zero before the point.
std::string tonnes(long long kilograms) {
    return zv::formatFloat("##0.000", zv::Decimal::fromInt(kilograms) * *zv::Decimal::parse("0.001"));
}

bool controlAcceptsAmount(std::string_view num, std::string_view price, std::string_view cash) {
    // Any empty input fails the check outright.
    if (num.empty() || price.empty() || cash.empty())
        return false;
    const double product = leadingDouble(num) * leadingDouble(price);
    const double difference = product - leadingDouble(cash);
    // Works in doubles as the control does; the 0.001 tolerance absorbs binary rounding of the
    // product, e.g. 20.345 × 2000 against cash 40690.00.
    return difference >= -0.001 && difference <= 0.001;
}

std::string invoicePrice(std::string_view num, std::string_view actualPrice, std::string_view cash) {
    const zv::Decimal quantity = number(num, "净重");
    // Zero or negative tonnes are refused before cash is divided by them below.
    if (quantity <= zv::Decimal())
        refuseNoNetWeight();
    // First tries the actual price rounded to whole units, halves to even (2500.5 becomes 2500),
    // and sends it unchanged when num × price stays within 0.001 of cash.
    const std::string whole = number(actualPrice, "实际单价").round(0, zv::RoundingMode::HalfEven).toString();
    if (controlAcceptsAmount(num, whole, cash))
        return whole;
    // Otherwise cash ÷ num to six places with trailing zeros dropped, e.g. 1000 ÷ 3.000 gives
    // 333.333333.
    const zv::Decimal exact = number(cash, "应付款").divide(quantity, 6, zv::RoundingMode::HalfEven);
    return zv::formatFloat("0.######", exact);
}

std::string invoiceRequest(const VoucherRow& row, std::string_view chosenFields,
                           const std::optional<InvoiceNumber>& reversed) {
    // Passing through whole kilograms gives num, BUS_NT_WEIGHT and BUS_PURE_WEIGHT the same
    // three-decimal text that the price was checked against.
    const long long net = kilograms(column(row, "净重"));
    if (net <= 0)
        refuseNoNetWeight();
    const std::string num = tonnes(net);
    const std::string cash = column(row, kPrintedAmountColumn);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><InvInfo><Version>1.00000</Version>";
    // A reversed invoice makes this a red invoice of type 2 and adds fadeInv naming the invoice it
    // reverses.
    xml += reversed ? "<InvType>2</InvType>" : "<InvType>1</InvType>";
    xml += "<PayClient Name=\"" + zv::escapeXml(column(row, "姓名")) + "\" CardNo=\"" +
           zv::escapeXml(column(row, "身份证")) + "\" /> ";
    if (reversed)
        xml += "<fadeInv InvCode=\"" + zv::escapeXml(reversed->code) + "\" InvNo=\"" +
               zv::escapeXml(reversed->number) + "\" />";
    xml += "<Item name=\"" + zv::escapeXml(column(row, "原粮品名")) + "\" num=\"" + num + "\" price=\"" +
           invoicePrice(num, column(row, "实际单价"), cash) + "\" cash=\"" + zv::escapeXml(cash) +
           "\"  taxItem=\"1\" /> ";

    for (const TradeField& field : kWeighingFields)
        xml += tradeData(field.key, chosenData(field, row, chosenFields));
    // Net and pure weight are always sent, unlike the weighing fields, which 1102 may blank.
    xml += tradeData("BUS_NT_WEIGHT", num);
    xml += tradeData("BUS_PURE_WEIGHT", num);
    xml += tradeData(kAdmixtureField.key, chosenData(kAdmixtureField, row, chosenFields));
    // The unloading fee goes out only when 1102 chooses it and the row holds a non-empty value;
    // otherwise neither of its two entries is written.
    if (chosenFields.find("卸车费") != std::string_view::npos) {
        if (const std::string fee = column(row, "卸车费"); !fee.empty()) {
            xml += tradeData("BUS_SELT_DEF_NAME1", "卸车费");
            xml += tradeData("BUS_SELT_DEF_VALUE1", fee);
        }
    }
    for (const TradeField& field : kStaffFields)
        xml += tradeData(field.key, chosenData(field, row, chosenFields));
    return xml + "</InvInfo>";
}

std::optional<InvoiceNumber> currentInvoice(std::string_view code, std::string_view number) {
    const std::optional<zv::Decimal> value = zv::Decimal::parse(number);
    // Only a non-negative whole number written without a sign passes; a fraction, a sign or a
    // non-number gives nullopt.
    if (!value || value->scale() != 0 || value->isNegative() ||
        number.find_first_of("+-") != std::string_view::npos)
        return std::nullopt;
    long long digits = 0;
    try {
        // Any exception from toInt64 also gives nullopt instead of reaching the caller.
        digits = value->toInt64();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    char text[32];
    // %.8lld pads to at least eight digits with leading zeros, e.g. 1234 becomes 00001234; longer
    // numbers stay whole.
    std::snprintf(text, sizeof text, "%.8lld", digits);
    return InvoiceNumber{std::string(code), text};
}

} // namespace hestova::invoice
