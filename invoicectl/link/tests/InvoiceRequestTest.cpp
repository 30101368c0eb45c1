/*
 * Checks how CInvoiceLink reads invoice requests and queries into its shared block. Each case
 * gives an input text, the result code the parse must return and the exact bytes some places must
 * then hold. The InvoiceRequest fixture gives every test a private IPC namespace and a fresh link,
 * and read() empties the request places before each parse, so the cases of one table can share a
 * link. holds() compares a place with the expected GBK bytes, padded with zeros to its width.
 * Further tests cover what ClearFields empties and keeps, a request with too many items, the
 * emptying of currency places and the locale independence of the amount check.
 */
#include "LinkTestSupport.h"
#include "link/InvoiceLink.h"
#include "link/ResultCodes.h"

#include <clocale>
#include <cstring>
#include <functional>
#include <vector>

using namespace invoice;
using namespace linktest;

namespace {

// The default item: quantity 2 at price 3 with a cash of 6, so it passes the amount check. Its
// name is UTF-8 here and becomes GBK in request().
const std::string kItem = R"(<Item name="小麦" num="2" price="3" cash="6" taxItem="1"/>)";

// A request with the given buyer, items and tail; the other parts as the depot program writes them.
std::string request(const std::string& items = kItem, const std::string& tail = "",
                    const std::string& head = R"(<Version>1.00000</Version><InvType>1</InvType>)",
                    const std::string& buyer = R"(<PayClient Name="张三"/>)") {
    // The whole text, XML declaration included, goes through gbk(), so the parser always receives
    // GBK bytes. head and buyer come before the items and tail after them, which the trade data
    // cases rely on.
    return gbk("<?xml version=\"1.0\" encoding=\"UTF-8\"?><InvInfo>" + head + buyer + items + tail +
               "</InvInfo>");
}

// Builds an Item without a taxItem attribute. The values are pasted in as they are, so they must
// not contain a double quote.
std::string item(const std::string& name, const std::string& num, const std::string& price,
                 const std::string& cash) {
    return "<Item name=\"" + name + "\" num=\"" + num + "\" price=\"" + price + "\" cash=\"" + cash + "\"/>";
}

// A TradeData element; put into the tail of request() it comes after the last item.
std::string trade(const std::string& key, const std::string& data) {
    return "<TradeData name=\"" + key + "\" data=\"" + data + "\"/>";
}

// An empty bytes string means the whole place must be zero, since holds() pads the expectation
// with zeros to the place's width.
struct Expect {
    Place place;
    std::string bytes; // GBK
};

// One table row: name labels failures through SCOPED_TRACE, result is the code the parse must
// return, and places lists only the places worth checking for that case.
struct RequestCase {
    const char* name;
    std::string text;
    int result;
    std::vector<Expect> places;
};

class InvoiceRequest : public PrivateIpc {
protected:
    // ClearFields runs first, so places written by the previous case in the same table cannot make
    // a later case pass.
    int read(const std::string& text) {
        link->ClearFields();
        return link->ParseInvoiceXml(text);
    }
    // The private namespace must exist before the link is made. The test stops at once when the
    // link's Block() is false.
    void SetUp() override {
        PrivateIpc::SetUp();
        link = std::make_unique<CInvoiceLink>();
        ASSERT_TRUE(link->Block());
    }
    std::unique_ptr<CInvoiceLink> link;
};

TEST_F(InvoiceRequest, RequestsGiveTheirCodeAndFillTheirPlaces) {
    // 100 two-byte GBK characters, 200 bytes: the longest buyer name the table accepts.
    const std::string chinese100 = repeat("粮", 100);
    // Some rows pin down details. A 16-byte version is refused while 15 bytes are kept as given,
    // and an InvType of 257 keeps only its low byte, 1. A refused type 3 leaves the item name
    // unwritten. Buyer texts are cut without splitting a two-byte character, so 'a' with 32 such
    // characters keeps only 31 of them. A refused amount is still written to its place. A quantity
    // with no number fails on the total after the item count is set. A key repeated with a shorter
    // value overwrites only its first bytes, giving XYCDEF.
    const RequestCase cases[] = {
        {"empty", "", kEmptyInput, {}},
        {"not well-formed", gbk("<InvInfo><Version>1</InvInfo>"), kNotWellFormed, {}},
        {"version of 16 bytes",
         request(kItem, "", "<Version>1234567890123456</Version><InvType>1</InvType>"),
         kVersionTooLong,
         {{place::kVersion, "1.0033"}}},
        {"short version over the control's",
         request(kItem, "", "<Version>9</Version><InvType>1</InvType>"),
         kSuccess,
         {{place::kVersion, "9.0033"}}},
        {"version of 15 bytes",
         request(kItem, "", "<Version>123456789012345</Version><InvType>1</InvType>"),
         kSuccess,
         {{place::kVersion, "123456789012345"}}},
        {"ordinary",
         request(),
         kSuccess,
         {{place::kInvoiceType, "\x01"},
          {place::kBuyerName, gbk("张三")},
          {item::at(0, item::kName), gbk("小麦")},
          {item::at(0, item::kQuantity), "2"},
          {item::at(0, item::kAmount), "6"},
          {item::at(0, item::kTaxItem), "1"},
          {place::kItemCount, std::string("\x01\x00\x00\x00", 4)},
          {place::kTotal, std::string("\x00\x00\x00\x00\x00\x00\x18\x40", 8)},
          {place::kReversedCode, ""}}},
        {"type 257 keeps its low byte",
         request(kItem, "", "<Version>1</Version><InvType>257</InvType>"),
         kSuccess,
         {{place::kInvoiceType, "\x01"}}},
        {"type 3",
         request(kItem, "", "<Version>1</Version><InvType> 3</InvType>"),
         kBadInvoiceType,
         {{place::kInvoiceType, "\x03"}, {item::at(0, item::kName), ""}}},
        {"type read from the version",
         request(kItem, "", "<Version>1.00000</Version>"),
         kSuccess,
         {{place::kInvoiceType, "\x01"}}},
        {"buyer name of 200 bytes",
         request(kItem, "", "<InvType>1</InvType>", "<PayClient Name=\"" + chinese100 + "\"/>"),
         kSuccess,
         {{place::kBuyerName, gbk(chinese100)}}},
        {"buyer name of 201 bytes",
         request(kItem, "", "<InvType>1</InvType>", "<PayClient Name=\"" + chinese100 + "a\"/>"),
         kBuyerNameTooLong,
         {{place::kBuyerName, ""}}},
        {"buyer texts cut to their places",
         request(kItem, "", "<InvType>1</InvType>",
                 "<PayClient Name=\"x\" ConUser=\"" + std::string(70, 'c') + "\" CardNo=\"a" +
                     repeat("粮", 32) + "\" Tel=\"" + repeat("粮", 33) + "\"/>"),
         kSuccess,
         {{place::kBuyerContact, std::string(64, 'c')},
          {place::kBuyerCardNo, gbk("a" + repeat("粮", 31))},
          {place::kBuyerTel, gbk(repeat("粮", 32))}}},
        {"reversed code of 21 bytes",
         request(kItem, "", "<InvType>1</InvType>", "<fadeInv InvCode=\"" + std::string(21, '1') + "\"/>"),
         kBadReversedCode,
         {}},
        {"reversal without fadeInv", request(kItem, "", "<InvType>2</InvType>"), kNoReversedNumber, {}},
        {"reversal with an empty number",
         request(kItem, "", "<InvType>2</InvType>", R"(<fadeInv InvCode="1" InvNo=""/>)"),
         kNoReversedNumber,
         {{place::kReversedCode, "1"}}},
        {"reversed number of 9 bytes",
         request(kItem, "", "<InvType>2</InvType>", R"(<fadeInv InvCode="32001" InvNo="123456789"/>)"),
         kBadReversedNumber,
         {{place::kReversedCode, "32001"}, {place::kReversedNumber, ""}}},
        {"reversal",
         request(kItem, "", "<InvType>2</InvType>", R"(<fadeInv InvCode="32001" InvNo="12345678"/>)"),
         kSuccess,
         {{place::kInvoiceType, "\x02"}, {place::kReversedNumber, "12345678"}}},
        {"item name of 20 bytes",
         request(item(repeat("粮", 10), "1", "1", "1")),
         kSuccess,
         {{item::at(0, item::kName), gbk(repeat("粮", 10))}}},
        {"item name of 21 bytes", request(item(repeat("粮", 10) + "a", "1", "1", "1")), kItemNameTooLong, {}},
        {"item without a name", request(R"(<Item num="1" price="1" cash="1"/>)"), kEmptyInput, {}},
        {"amount within a thousandth", request(item("a", "2.000", "3", "6.0005")), kSuccess, {}},
        {"amount off by two thousandths",
         request(item("a", "2.000", "3", "6.002")),
         kBadItems,
         {{item::at(0, item::kAmount), "6.002"}}},
        {"amount without a price", request(item("a", "2", "", "0")), kBadItems, {}},
        {"no number in the quantity",
         request(item("a", "abc", "5", "0")),
         kBadTotal,
         {{place::kItemCount, std::string("\x01\x00\x00\x00", 4)}}},
        {"negative total", request(item("a", "-1", "5", "-5")), kBadTotal, {}},
        {"no items", request(""), kNoItems, {{place::kItemCount, std::string(4, '\0')}}},
        {"forty items",
         request(repeat(kItem, 40)),
         kSuccess,
         {{item::at(39, item::kName), gbk("小麦")}, {place::kItemCount, std::string("\x28\x00\x00\x00", 4)}}},
        {"remark of 250 bytes",
         request(kItem, trade("BUS_REMARK", std::string(250, 'r'))),
         kSuccess,
         {{{2855, 200}, std::string(199, 'r')},
          {{1071, 200}, std::string(199, 'r')},
          {{3511, 601}, std::string(250, 'r')},
          {{5658, 600}, std::string(250, 'r')}}},
        {"remark of 700 bytes",
         request(kItem, trade("BUS_REMARK", std::string(700, 'r'))),
         kSuccess,
         {{{2855, 200}, std::string(199, 'r')},
          {{1071, 200}, std::string(199, 'r')},
          {{3511, 601}, std::string(600, 'r')},
          {{5658, 600}, std::string(600, 'r')}}},
        {"keys match with their letter case",
         request(kItem, trade("bus_remark", "x")),
         kSuccess,
         {{{2855, 200}, ""}, {{5658, 600}, ""}}},
        {"bank account in both places",
         request(kItem, trade("BUS_BANKACCOUNT", "6222")),
         kSuccess,
         {{{1007, 64}, "6222"}, {{4242, 64}, "6222"}}},
        {"settlement value of 9 bytes",
         request(kItem, trade("BUS_SELT_DEF_VALUE1", "123456789")),
         kSuccess,
         {{{6267, 9}, "12345678"}}},
        {"settlement name of Chinese text",
         request(kItem, trade("BUS_SELT_DEF_NAME1", "卸车费用")),
         kSuccess,
         {{{6258, 9}, gbk("卸车费用")}}},
        {"a key twice leaves the longer first value's tail",
         request(kItem, trade("BUS_CAR_NO", "ABCDEF") + trade("BUS_CAR_NO", "XY")),
         kSuccess,
         {{{6348, 64}, "XYCDEF"}}},
        {"trade data before the last item is not seen",
         request(trade("BUS_CAR_NO", "A1") + kItem + kItem, trade("BUS_RANK", "2")),
         kSuccess,
         {{{6348, 64}, ""}, {{4506, 64}, "2"}}},
        {"currency",
         request(kItem, R"(<Currency Name="美元" Short="USD" Sign="$" Rate="7.1"/>)"),
         kSuccess,
         {{place::kCurrencyName, gbk("美元")},
          {place::kCurrencyShort, "USD"},
          {place::kCurrencyRate, "7.1"}}},
    };
    // Every row runs on the same link, and a row whose code is wrong still has its places checked.
    // The trace names the row in each failure.
    for (const RequestCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The remark rows expect 199 bytes in the two 200-wide places whatever the length, and up
        // to 600 in the wider ones. TradeData placed before the last item, and keys in another
        // letter case, leave their places empty.
        EXPECT_EQ(read(test.text), test.result);
        for (const Expect& expected : test.places)
            EXPECT_TRUE(holds(link->Block(), expected.place, expected.bytes));
    }
}

// Fills the whole block with 0x5a, the byte of 'Z'. After ClearFields a zero byte can then only
// come from clearing, and a 'Z' only from being left alone.
TEST_F(InvoiceRequest, ClearFieldsEmptiesTheRequestAndKeepsEverythingElse) {
    const BlockView& view = link->Block();
    std::memset(view.data(), 0x5a, kBlockSize);
    link->ClearFields();
    const Place emptied[] = {
        place::kQueriedCode, place::kQueriedNumber, place::kReversedCode, place::kReversedNumber,
        place::kBuyerName,   place::kBuyerTaxNo,    place::kBuyerCardNo,  place::kBuyerContact,
        place::kBuyerTel,    place::kBuyerProxyNo,  place::kItemCount,    {6258, 90},
        {5658, 600},         {3511, 601},           {807, 1456}};
    for (const Place cleared : emptied)
        EXPECT_TRUE(holds(view, cleared, "")) << cleared.offset;
    // In each of the kMaxItems records the flag and the 576 bytes from the name are zeroed. The
    // four bytes at offset 4 of the record keep their fill.
    for (int i = 0; i < kMaxItems; ++i) {
        EXPECT_TRUE(holds(view, item::at(i, item::kFlag), ""));
        EXPECT_TRUE(holds(view, {item::at(i, item::kName).offset, 576}, ""));
        EXPECT_EQ(view.readInt(item::at(i, {4, 4})), 0x5a5a5a5a);
    }
    // Places outside the request, among them the peer's state, the invoice type, the version, the
    // currency name and the total, must still hold 'Z' over their whole width.
    const Place kept[] = {place::kPeerThreadId, place::kPeerCheckState,
                          place::kPeerDigest,   place::kCommandState,
                          place::kInvoiceType,  place::kVersion,
                          place::kCurrencyName, place::kCurrencyRate,
                          place::kMachineCode,  place::kPrintDate,
                          place::kOperator,     place::kTotal,
                          place::kPrintedCode,  place::kCurrentNumber,
                          place::kLastError,    place::kTaxCode,
                          {2263, 392},          {3055, 264},
                          {7244, 466},          {743, 64}};
    for (const Place untouched : kept)
        EXPECT_TRUE(holds(view, untouched, std::string(untouched.width, 'Z'))) << untouched.offset;
}

// One item more than the forty the table accepts. The parse refuses them with kBadItems, yet
// record 39 still receives the fortieth item. The total written just after that record stays 99.5,
// and the item count is left at zero.
TEST_F(InvoiceRequest, MoreItemsThanRecordsAreRefusedWithoutWritingPastTheLast) {
    const BlockView& view = link->Block();
    view.writeDouble(place::kTotal, 99.5); // the bytes after record 39
    EXPECT_EQ(read(request(repeat(kItem, 41))), kBadItems);
    EXPECT_TRUE(holds(view, item::at(39, item::kName), gbk("小麦")));
    EXPECT_EQ(view.readDouble(place::kTotal), 99.5);
    EXPECT_EQ(view.readInt(place::kItemCount), 0);
}

// The first request fills the currency place; the second, lacking a Currency element, must leave
// it all zero.
TEST_F(InvoiceRequest, CurrencyPlacesAreEmptiedByARequestWithoutCurrency) {
    ASSERT_EQ(read(request(kItem, R"(<Currency Name="USD" Rate="7"/>)")), kSuccess);
    ASSERT_EQ(read(request()), kSuccess);
    EXPECT_TRUE(holds(link->Block(), {6476, 256}, ""));
}

// Query texts go to ParseQueryXml, which reports the same codes as a reversal. 21 bytes of code
// give kBadReversedCode, and 9 bytes of number give kBadReversedNumber with the code already
// written. A QueryInv that is itself the root is not read, yet the parse succeeds with both places
// empty.
TEST_F(InvoiceRequest, QueriesGiveTheirCodeAndFillTheQueryPlaces) {
    const RequestCase cases[] = {
        {"query",
         gbk(R"(<Q><QueryInv InvCode="3200174130" InvNo="00000001"/></Q>)"),
         kSuccess,
         {{place::kQueriedCode, "3200174130"}, {place::kQueriedNumber, "00000001"}}},
        {"code of 21 bytes",
         gbk("<Q><QueryInv InvCode=\"" + std::string(21, '1') + "\"/></Q>"),
         kBadReversedCode,
         {}},
        {"number of 9 bytes",
         gbk(R"(<Q><QueryInv InvCode="1" InvNo="123456789"/></Q>)"),
         kBadReversedNumber,
         {{place::kQueriedCode, "1"}, {place::kQueriedNumber, ""}}},
        {"root named QueryInv",
         gbk(R"(<QueryInv InvCode="1" InvNo="2"/>)"),
         kSuccess,
         {{place::kQueriedCode, ""}, {place::kQueriedNumber, ""}}},
        {"empty", "", kEmptyInput, {}},
        {"not well-formed", "<Q>", kNotWellFormed, {}},
    };
    for (const RequestCase& test : cases) {
        SCOPED_TRACE(test.name);
        link->ClearFields();
        EXPECT_EQ(link->ParseQueryXml(test.text), test.result);
        for (const Expect& expected : test.places)
            EXPECT_TRUE(holds(link->Block(), expected.place, expected.bytes));
    }
}

// CheckItemAmount must agree in the C locale and in one whose decimal mark is a comma. The rows
// show it reads the leading number of a text. 'abc' counts as 0, so 0 × 5 = 0 passes; ' +1.5e1x'
// counts as 15, so 15 × 2 = 30 passes; '1,5' counts as 1 in both locales, so 1 × 2 = 2. Against 6,
// the cash values 6.0005 and 5.9991 pass while 6.002 and 5.999 fail. An empty price fails.
TEST(InvoiceNumbers, AmountCheckAndNumbersReadAlikeInEveryLocale) {
    struct Case {
        const char* num;
        const char* price;
        const char* cash;
        bool passes;
    } cases[] = {
        {"2.000", "3", "6.0005", true}, {"2.000", "3", "6.002", false}, {"2", "3", "5.9991", true},
        {"2", "3", "5.999", false},     {"abc", "5", "0", true},        {" +1.5e1x", "2", "30", true},
        {"1", "", "1", false},          {"0.1", "3", "0.3", true},      {"1,5", "2", "2", true},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        for (const auto& [num, price, cash, passes] : cases)
            EXPECT_EQ(CInvoiceLink::CheckItemAmount(num, price, cash), passes)
                << num << " x " << price << " = " << cash;
    }
    // Restores the C locale so tests that run later are not affected.
    std::setlocale(LC_ALL, "C");
}

} // namespace
