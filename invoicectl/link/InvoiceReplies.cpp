// The replies built from the exchange block, each in a fresh document.
#include "link/AttributePlaces.h"
#include "link/ErrorTexts.h"
#include "link/InvoiceLink.h"
#include "link/NumberText.h"
#include "link/ResultCodes.h"

#include <algorithm>
#include <span>

using namespace invoice;

namespace {

// Attributes of the print reply, each read from the place that the tax invoicing software fills
// after printing.
constexpr AttributePlace kPrintResult[] = {
    {"InvCode", place::kPrintedCode}, {"InvNo", place::kPrintedNumber}, {"Date", place::kPrintDate},
    {"Opter", place::kOperator},      {"MacCode", place::kMachineCode}, {"TaxCode", place::kTaxCode},
};
// Name and month are left out: the name is added separately with trailing spaces trimmed, and the
// month is not reported.
constexpr AttributePlace kQueriedItem[] = {
    {"num", item::kQuantity},     {"price", item::kPrice},      {"cash", item::kAmount},
    {"taxItem", item::kTaxItem},  {"exattrib1", item::kExtra1}, {"exattrib2", item::kExtra2},
    {"exattrib3", item::kExtra3},
};

std::string withoutTrailingSpaces(std::string text) {
    // On an all-space text, find_last_not_of returns npos, and npos + 1 wraps to 0, so everything
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace

int CInvoiceLink::GetCurInv(std::string& text) {
    text.clear();
    const std::string number = m_view ? m_view.readText(place::kCurrentNumber) : std::string();
    // No invoice is on offer: text stays empty and 0 is returned.
    if (number.empty())
        return 0;
    CXmlDocument reply;
    reply.AddElement("InvInfo");
    reply.SetAttribute("InvCode", m_view.readText(place::kCurrentCode).c_str());
    reply.SetAttribute("InvNo", number.c_str());
    text = reply.GetDocumentText();
    return 1;
}

int CInvoiceLink::GetPrntReturnData(std::string& text) {
    CXmlDocument reply;
    reply.AddElement("ReturnInfo");
    reply.EnterElement();
    reply.AddElement("InvInfo");
    for (const auto& [attribute, source] : kPrintResult)
        reply.SetAttribute(attribute, m_view ? m_view.readText(source).c_str() : "");
    reply.LeaveElement();
    text = reply.GetDocumentText();
    return 1;
}

void CInvoiceLink::BuildQueryReturnInfo(std::string& text) {
    // Nothing has been queried: the function returns and text is left as the caller passed it.
    if (!m_view || m_view.readText(place::kQueriedNumber).empty())
        return;
    CXmlDocument reply;
    reply.AddElement("QueryReturnInfo");
    reply.EnterElement();
    reply.AddElement("InvInfo");
    reply.SetAttribute("InvCode", m_view.readText(place::kQueriedCode).c_str());
    reply.SetAttribute("InvNo", m_view.readText(place::kQueriedNumber).c_str());
    reply.SetAttribute("InvType", std::to_string(m_view.readByte(place::kInvoiceType)).c_str());
    // Clamped so that a count from the peer outside 0..40 cannot read past the item records.
    const int count = std::clamp(m_view.readInt(place::kItemCount), 0, kMaxItems);
    for (int i = 0; i < count; ++i) {
        reply.AddElement("Item");
        reply.SetAttribute("name", withoutTrailingSpaces(m_view.readText(item::at(i, item::kName))).c_str());
        for (const auto& [attribute, field] : kQueriedItem)
            reply.SetAttribute(attribute, m_view.readText(item::at(i, field)).c_str());
    }
    reply.AddElement("TotalCash");
    reply.SetAttribute("total", fixedFourDecimals(m_view.readDouble(place::kTotal)).c_str());
    reply.LeaveElement();
    text = reply.GetDocumentText();
}

int CInvoiceLink::GetVersion(std::string& text) {
    text = kVersionText;
    return 1;
}

int CInvoiceLink::GetErrInf(std::string& text) {
    // Without a block, the text for kNoPeer is reported.
    text = errorText(m_view ? m_view.readInt(place::kLastError) : kNoPeer);
    return 1;
}
