/*
 * Turns an Invoice into a JSON record and a readable text, and reads such a record back. Invoice
 * texts are kept in GBK; they become UTF-8 on the way out and GBK again on the way in. The JSON is
 * written by hand with fixed indentation and read with Qt's parser. invoiceFromJson rebuilds each
 * field list in the order of the attribute tables, whatever the order in the file.
 */
#include "taxsim/InvoiceFiles.h"

#include "link/AttributePlaces.h"
#include "link/NumberText.h"
#include "xml/XmlDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

namespace taxsim {
namespace {

std::string utf8(const std::string& gbk) {
    return CXmlDocument::ConvertAnsiToUtf8(gbk);
}

std::string jsonString(const std::string& gbk) {
    std::string out = "\"";
    for (const char c : utf8(gbk)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Writes the pairs in their order, one per line, indented two spaces past indent, with the closing
// brace at indent. No pairs give {}.
std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& indent) {
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? ",\n" : "\n") + indent + "  " + jsonString(fields[i].first) + ": " +
               jsonString(fields[i].second);
    return out + (fields.empty() ? "}" : "\n" + indent + "}");
}

// The first pair with that key wins; a missing key gives an empty text.
std::string valueOf(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name)
            return utf8(value);
    return {};
}

} // namespace

// type is written as a bare number, and total as fixed four-decimal text without quotes, so both
// read back as JSON numbers. An empty item list gives [].
std::string invoiceJson(const Invoice& invoice) {
    std::string out = "{\n";
    out += "  \"code\": " + jsonString(invoice.code) + ",\n";
    out += "  \"number\": " + jsonString(invoice.number) + ",\n";
    out += "  \"date\": " + jsonString(invoice.date) + ",\n";
    out += "  \"type\": " + std::to_string(invoice.type) + ",\n";
    out += "  \"reversed\": " +
           jsonObject({{"InvCode", invoice.reversedCode}, {"InvNo", invoice.reversedNumber}}, "  ") + ",\n";
    out += "  \"buyer\": " + jsonObject(invoice.buyer, "  ") + ",\n";
    out += "  \"items\": [";
    for (std::size_t i = 0; i < invoice.items.size(); ++i)
        out += (i ? ",\n    " : "\n    ") + jsonObject(invoice.items[i], "    ");
    out += invoice.items.empty() ? "],\n" : "\n  ],\n";
    out += "  \"total\": " + invoice::fixedFourDecimals(invoice.total) + ",\n";
    out += "  \"tradeData\": " + jsonObject(invoice.tradeData, "  ") + ",\n";
    out += "  \"currency\": " + jsonObject(invoice.currency, "  ") + "\n}\n";
    return out;
}

namespace {

// A value that is not a JSON string becomes an empty text.
std::string gbkOf(const QJsonValue& value) {
    return CXmlDocument::ConvertUtf8ToAnsi(value.toString().toStdString());
}

// The fields of object in the order of the table's attributes.
template <typename Table>
std::vector<std::pair<std::string, std::string>> fieldsOf(const QJsonObject& object, const Table& table) {
    std::vector<std::pair<std::string, std::string>> fields;
    // Every table attribute gets a pair, with an empty value when the object lacks it, and keys
    // outside the table are dropped.
    for (const auto& entry : table)
        fields.emplace_back(entry.attribute, gbkOf(object.value(entry.attribute)));
    return fields;
}

} // namespace

std::optional<Invoice> invoiceFromJson(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    const QJsonObject record = document.object();
    // The record must parse and have a string number and a numeric type; otherwise the result is
    // nothing. Other members may be missing and then read as empty.
    if (error.error != QJsonParseError::NoError || !record.value("number").isString() ||
        !record.value("type").isDouble())
        return std::nullopt;
    Invoice invoice;
    invoice.code = gbkOf(record.value("code"));
    invoice.number = gbkOf(record.value("number"));
    invoice.date = gbkOf(record.value("date"));
    // Only the low byte of the type is kept, so 257 would read as 1.
    invoice.type = static_cast<std::uint8_t>(record.value("type").toInt());
    const QJsonObject reversed = record.value("reversed").toObject();
    invoice.reversedCode = gbkOf(reversed.value("InvCode"));
    invoice.reversedNumber = gbkOf(reversed.value("InvNo"));
    invoice.buyer = fieldsOf(record.value("buyer").toObject(), invoice::kBuyerAttributes);
    for (const QJsonValue item : record.value("items").toArray())
        invoice.items.push_back(fieldsOf(item.toObject(), invoice::kItemAttributes));
    invoice.total = record.value("total").toDouble();
    const QJsonObject trade = record.value("tradeData").toObject();
    // Trade data comes back only for keys of kTradePlaces, in the table's order. A key listed
    // twice in the table yields one pair.
    for (const invoice::TradePlace& place : invoice::kTradePlaces) {
        const QString key = QString::fromLatin1(place.key.data(), static_cast<qsizetype>(place.key.size()));
        const bool known =
            std::ranges::any_of(invoice.tradeData, [&](const auto& kv) { return kv.first == place.key; });
        if (trade.contains(key) && !known)
            invoice.tradeData.emplace_back(place.key, gbkOf(trade.value(key)));
    }
    invoice.currency = fieldsOf(record.value("currency").toObject(), invoice::kCurrencyAttributes);
    return invoice;
}

// The heading marks a preview, a type 2 invoice or any other. A preview has no code, number and
// date line, and a type 2 invoice adds the line of the invoice it reverses. The items follow as
// tab-separated name, quantity, price and cash.
std::string invoiceRendering(const Invoice& invoice, bool preview) {
    std::string out = preview ? "发票预览\n" : invoice.type == 2 ? "销项负数发票\n" : "发票\n";
    if (!preview)
        out += "发票代码 " + utf8(invoice.code) + "  发票号码 " + utf8(invoice.number) + "  开票日期 " +
               utf8(invoice.date) + "\n";
    if (invoice.type == 2)
        out += "对应正数发票 " + utf8(invoice.reversedCode) + " " + utf8(invoice.reversedNumber) + "\n";
    out += "购买方 " + valueOf(invoice.buyer, "Name") + "  纳税人识别号 " + valueOf(invoice.buyer, "TaxNo") +
           "\n";
    out += "名称\t数量\t单价\t金额\n";
    for (const auto& item : invoice.items)
        out += valueOf(item, "name") + "\t" + valueOf(item, "num") + "\t" + valueOf(item, "price") + "\t" +
               valueOf(item, "cash") + "\n";
    out += "合计 " + invoice::fixedFourDecimals(invoice.total) + "\n";
    for (const auto& [key, value] : invoice.tradeData)
        out += utf8(key) + " " + utf8(value) + "\n";
    return out;
}

} // namespace taxsim
