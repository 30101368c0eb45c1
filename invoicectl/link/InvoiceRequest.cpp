// Reading the invoice request and the query into the exchange block.
#include "link/AttributePlaces.h"
#include "link/InvoiceLink.h"
#include "link/NumberText.h"
#include "link/ResultCodes.h"

#include <span>

using namespace invoice;

namespace {

// Every buyer attribute except Name, which ParseInvoiceXml length-checks before copying.
constexpr std::span kBuyerDetails = std::span(kBuyerAttributes).subspan(1);
// num, price and cash (indices 1 to 3), and below them taxItem and exattrib1 to exattrib3 (indices
// 4 to 7), of kItemAttributes.
constexpr std::span kItemAmountAttributes = std::span(kItemAttributes).subspan(kFirstItemAmount, 3);
constexpr std::span kItemExtraAttributes = std::span(kItemAttributes).subspan(kFirstItemExtra, 4);

} // namespace

int CInvoiceLink::CopyText(Place place, std::uint32_t limit, const std::string& text) {
    return static_cast<int>(m_view.writeText(place, text, limit));
}

// Zeroes the flag and all nine texts of all 40 records, not just the last count, so a shorter
// request leaves no old records behind.
int CInvoiceLink::ClearItems() {
    for (int i = 0; i < kMaxItems; ++i) {
        m_view.writeInt(item::at(i, item::kFlag), 0);
        for (const Place field : item::kTexts)
            m_view.clear(item::at(i, field));
    }
    m_view.writeInt(place::kItemCount, 0);
    return 1;
}

int CInvoiceLink::ClearFields() {
    // Places are cleared up front because writeText leaves the rest of a place as it was. Currency
    // is cleared in ParseInvoiceXml, and version and result places are not touched here.
    ClearItems();
    for (const Place request :
         {place::kQueriedCode, place::kQueriedNumber, place::kReversedCode, place::kReversedNumber,
          place::kBuyerName, place::kBuyerTaxNo, place::kBuyerCardNo, place::kBuyerContact, place::kBuyerTel,
          place::kBuyerProxyNo})
        m_view.clear(request);
    for (const TradePlace& trade : kTradePlaces)
        m_view.clear(trade.place);
    return 1;
}

bool CInvoiceLink::ReadRequest(const std::string& text) {
    // On success the position is on the root element, which the FindChildElement calls that follow
    // search.
    if (!m_request.SetDocumentText(text))
        return false;
    m_request.ResetPosition();
    m_request.FindElement();
    return true;
}

int CInvoiceLink::ParseInvoiceXml(const std::string& text) {
    if (text.empty())
        return kEmptyInput;
    if (!ReadRequest(text))
        return kNotWellFormed;

    m_request.FindChildElement("Version");
    const std::string version = m_request.GetChildData();
    // Each check comes before its copy, but a failure leaves the earlier fields written.
    // RunCommand then records the code without posting.
    if (version.size() > 15)
        return kVersionTooLong;
    CopyText(place::kVersion, version);

    m_request.FindChildElement("InvType");
    const auto type = static_cast<std::uint8_t>(leadingInteger(m_request.GetChildData()));
    m_view.writeByte(place::kInvoiceType, type);
    // The byte is stored even when it is rejected.
    if (type != 1 && type != 2)
        return kBadInvoiceType;

    m_request.FindChildElement("PayClient");
    const std::string buyer = m_request.GetChildAttribute("Name");
    if (buyer.size() > 200)
        return kBuyerNameTooLong;
    CopyText(place::kBuyerName, buyer);
    for (const auto& [attribute, target] : kBuyerDetails)
        CopyText(target, m_request.GetChildAttribute(attribute));

    m_request.FindChildElement("fadeInv");
    const std::string reversedCode = m_request.GetChildAttribute("InvCode");
    if (reversedCode.size() > 20)
        return kBadReversedCode;
    CopyText(place::kReversedCode, reversedCode);
    const std::string reversedNumber = m_request.GetChildAttribute("InvNo");
    // A type 2 request must name the invoice it reverses.
    if (type == 2 && reversedNumber.empty())
        return kNoReversedNumber;
    if (reversedNumber.size() > 8)
        return kBadReversedNumber;
    CopyText(place::kReversedNumber, reversedNumber);

    int count = 0;
    double total = 0.0;
    while (m_request.FindChildElement("Item")) {
        // A 41st Item is refused.
        if (count == kMaxItems)
            return kBadItems;
        const std::string name = m_request.GetChildAttribute("name");
        if (name.size() > 20)
            return kItemNameTooLong;
        if (name.empty())
            return kEmptyInput;
        CopyText(item::at(count, item::kName), name);
        const AttributePlace& month = kItemAttributes[kItemMonth];
        CopyText(item::at(count, month.place), m_request.GetChildAttribute(month.attribute));
        for (const auto& [attribute, field] : kItemAmountAttributes)
            CopyText(item::at(count, field), m_request.GetChildAttribute(attribute));
        const std::string cash = m_request.GetChildAttribute("cash");
        // Example: num 3, price 2.5 and cash 7.5 pass; cash 7.51 differs by 0.01 and fails.
        if (!CheckItemAmount(m_request.GetChildAttribute("num"), m_request.GetChildAttribute("price"), cash))
            return kBadItems;
        total += leadingDouble(cash);
        for (const auto& [attribute, field] : kItemExtraAttributes)
            CopyText(item::at(count, field), m_request.GetChildAttribute(attribute));
        ++count;
    }
    // The count is stored even when it is zero, before the checks below.
    m_view.writeInt(place::kItemCount, count);
    if (count < 1)
        return kNoItems;
    m_view.writeDouble(place::kTotal, total);
    // Written as a negation so that a NaN total is also refused.
    if (!(total > 0.0))
        return kBadTotal;

    // Names that match no key are skipped.
    while (m_request.FindChildElement("TradeData"))
        SetTradeData(m_request.GetChildAttribute("name"), m_request.GetChildAttribute("data"));

    // Cleared on every request, so a request without Currency leaves these places empty.
    for (const auto& currency : kCurrencyAttributes)
        m_view.clear(currency.place);
    if (m_request.FindChildElement("Currency"))
        for (const auto& [attribute, target] : kCurrencyAttributes)
            CopyText(target, m_request.GetChildAttribute(attribute));
    return kSuccess;
}

int CInvoiceLink::ParseQueryXml(const std::string& text) {
    if (text.empty())
        return kEmptyInput;
    if (!ReadRequest(text))
        return kNotWellFormed;
    m_request.FindChildElement("QueryInv");
    const std::string code = m_request.GetChildAttribute("InvCode");
    if (code.size() > 20)
        return kBadReversedCode;
    CopyText(place::kQueriedCode, code);
    const std::string number = m_request.GetChildAttribute("InvNo");
    // The same limits as for the reversed code and number, reported with the same codes.
    if (number.size() > 8)
        return kBadReversedNumber;
    CopyText(place::kQueriedNumber, number);
    return kSuccess;
}

int CInvoiceLink::SetTradeData(const std::string& name, const std::string& data) {
    // Returns 0 only for an empty name, and 1 even when no key matched.
    if (name.empty())
        return 0;
    for (const TradePlace& trade : kTradePlaces)
        if (trade.key == name)
            CopyText(trade.place, trade.limit, data);
    return 1;
}

bool CInvoiceLink::CheckItemAmount(const std::string& num, const std::string& price,
                                   const std::string& cash) {
    if (num.empty() || price.empty() || cash.empty())
        return false;
    const double product = leadingDouble(num) * leadingDouble(price);
    const double difference = product - leadingDouble(cash);
    // Allows a tolerance of 0.001 either way.
    return difference >= -0.001 && difference <= 0.001;
}
