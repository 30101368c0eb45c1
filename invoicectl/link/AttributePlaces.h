// Which attribute of the request XML fills which place of the exchange block; the replies and the
// tax invoicing software stand-in read the same places under the same names.
#pragma once

#include "link/BlockLayout.h"

namespace invoice {

struct AttributePlace {
    const char* attribute;
    Place place;
};

// PayClient, Name first and then the others in the order they are read.
inline constexpr AttributePlace kBuyerAttributes[] = {
    {"Name", place::kBuyerName}, {"ConUser", place::kBuyerContact}, {"CardNo", place::kBuyerCardNo},
    {"Tel", place::kBuyerTel},   {"TaxNo", place::kBuyerTaxNo},     {"ProxyNo", place::kBuyerProxyNo},
};

// Item, places within a record: the name, the three amounts, the four extra texts, the month.
inline constexpr AttributePlace kItemAttributes[] = {
    {"name", item::kName},        {"num", item::kQuantity},     {"price", item::kPrice},
    {"cash", item::kAmount},      {"taxItem", item::kTaxItem},  {"exattrib1", item::kExtra1},
    {"exattrib2", item::kExtra2}, {"exattrib3", item::kExtra3}, {"month", item::kMonth},
};
inline constexpr std::size_t kFirstItemAmount = 1; // num, price, cash follow
inline constexpr std::size_t kFirstItemExtra = 4;  // taxItem, exattrib1 to exattrib3 follow
inline constexpr std::size_t kItemMonth = 8;

// Currency.
inline constexpr AttributePlace kCurrencyAttributes[] = {
    {"Name", place::kCurrencyName},
    {"Short", place::kCurrencyShort},
    {"Sign", place::kCurrencySign},
    {"Rate", place::kCurrencyRate},
};

} // namespace invoice
