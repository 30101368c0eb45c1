// The request text of a voucher's invoice and the unit price the invoice control accepts.
#include "InvoiceRequest.h"
#include "link/InvoiceLink.h"

#include <gtest/gtest.h>

namespace hestova::invoice {
namespace {

// The kg weights are sent as tonnes, so 净重 20345 becomes num 20.345. 20.345 × 1183 = 24068.135,
// which is why kItem carries an adjusted price.
VoucherRow truck() {
    return {{"姓名", "张三"},       {"身份证", "370102199001011234"},
            {"原粮品名", "玉米"},   {"净重", "20345"},
            {"实际单价", "1183"},   {"应付款", "24068.14"},
            {"等级", "二等"},       {"水分", "16.5"},
            {"杂质", "1"},          {"检验单号", "77"},
            {"毛重", "30345"},      {"皮重", "10000"},
            {"掺杂扣重", "0"},      {"卸车费", "40.69"},
            {"结算员", "王五"},     {"检验员", "赵六"},
            {"录入员", "钱七"},     {"毛重员", "孙八"},
            {"车马标志", "大货车"}, {"车牌号", "鲁A12345"}};
}

// Text shared by every expected request.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><InvInfo><Version>1.00000</Version>";
// Compared byte for byte, including the two spaces before taxItem and the trailing space.
const std::string kItem =
    "<Item name=\"玉米\" num=\"20.345\" price=\"1183.000246\" cash=\"24068.14\"  taxItem=\"1\" /> ";

std::string trade(const char* key, const char* data) {
    return std::string("<TradeData name=\"") + key + "\" data=\"" + data + "\"/>";
}

TEST(InvoiceRequest, NothingChosenSendsFifteenTradeDataWithBlanks) {
    // With nothing chosen, the optional fields are sent empty. 净重 is always sent, as both NT and
    // PURE weight. The six people and vehicle fields are a single space.
    const std::string expected =
        kHead + "<InvType>1</InvType><PayClient Name=\"张三\" CardNo=\"370102199001011234\" /> " + kItem +
        trade("BUS_RANK", "") + trade("BUS_WATER", "") + trade("BUS_INCLUSION", "") +
        trade("BUS_ASSAY_BILLNO", "") + trade("BUS_TOTAL_WEIGHT", "") + trade("BUS_TARE", "") +
        trade("BUS_NT_WEIGHT", "20.345") + trade("BUS_PURE_WEIGHT", "20.345") +
        trade("BUS_INCLUSION_WEIGHT", "") + trade("BUS_SETTLE_MAN", " ") + trade("BUS_QUALITY_CHECKER", " ") +
        trade("BUS_INPUT_MAN", " ") + trade("BUS_CHECK_WEIGHT", " ") + trade("BUS_CAR_KIND", " ") +
        trade("BUS_CAR_NO", " ") + "</InvInfo>";
    // An empty choice and no reversed invoice give InvType 1.
    EXPECT_EQ(invoiceRequest(truck(), "", std::nullopt), expected);
}

TEST(InvoiceRequest, EveryFieldChosenSendsSeventeenWithTheUnloadingPair) {
    // Choices are joined by '+', and several choice names differ from the column they read: 化验单号
    // reads 检验单号, 检质员 reads 检验员, 检斤员 reads 毛重员, 车种 reads 车马标志 and 车号 reads 车牌号.
    const std::string chosen =
        "等级+水分+杂质+化验单号+毛重+皮重+掺杂扣重+卸车费+结算员+检质员+录入员+检斤员+车种+车号";
    // Weights get three decimals (30345 → 30.345, 10000 → 10.000, 0 → 0.000). People and vehicle
    // values keep their leading space. 卸车费 adds a name/value pair, giving seventeen TradeData.
    const std::string expected =
        kHead + "<InvType>1</InvType><PayClient Name=\"张三\" CardNo=\"370102199001011234\" /> " + kItem +
        trade("BUS_RANK", "二等") + trade("BUS_WATER", "16.5") + trade("BUS_INCLUSION", "1") +
        trade("BUS_ASSAY_BILLNO", "77") + trade("BUS_TOTAL_WEIGHT", "30.345") + trade("BUS_TARE", "10.000") +
        trade("BUS_NT_WEIGHT", "20.345") + trade("BUS_PURE_WEIGHT", "20.345") +
        trade("BUS_INCLUSION_WEIGHT", "0.000") + trade("BUS_SELT_DEF_NAME1", "卸车费") +
        trade("BUS_SELT_DEF_VALUE1", "40.69") + trade("BUS_SETTLE_MAN", " 王五") +
        trade("BUS_QUALITY_CHECKER", " 赵六") + trade("BUS_INPUT_MAN", " 钱七") +
        trade("BUS_CHECK_WEIGHT", " 孙八") + trade("BUS_CAR_KIND", " 大货车") +
        trade("BUS_CAR_NO", " 鲁A12345") + "</InvInfo>";
    EXPECT_EQ(invoiceRequest(truck(), chosen, std::nullopt), expected);

    VoucherRow noFee = truck();
    // An empty fee drops the pair even when 卸车费 is chosen.
    noFee["卸车费"] = "";
    EXPECT_EQ(invoiceRequest(noFee, "卸车费", std::nullopt).find("BUS_SELT_DEF"), std::string::npos);
}

TEST(InvoiceRequest, RedInvoiceNamesTheReversedOneAndValuesAreEscaped) {
    VoucherRow row = truck();
    row["姓名"] = "A&B <C> \"D\" 'E'";
    // Passing the reversed invoice's code and number gives InvType 2 and a fadeInv element right
    // after PayClient. Attribute values escape all five markup characters.
    const std::string request = invoiceRequest(row, "", InvoiceNumber{"3200174130", "00001234"});
    EXPECT_NE(
        request.find("<InvType>2</InvType><PayClient Name=\"A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;\" "
                     "CardNo=\"370102199001011234\" /> <fadeInv InvCode=\"3200174130\" "
                     "InvNo=\"00001234\" /><Item name=\"玉米\""),
        std::string::npos)
        << request;
}

// What the clerk is told of a voucher that cannot be invoiced.
TEST(InvoiceRequest, AVoucherWithoutWeightPriceOrAmountIsRefusedWithTheClerksMessage) {
    struct Case {
        const char* column;
        const char* value;
        const char* message;
    };
    // Zero weight is refused as 为0; an empty price or amount as 不是数字.
    for (const Case& c : {Case{"净重", "0", "该凭证的净重为0，不能开票！"},
                          Case{"实际单价", "", "该凭证的实际单价不是数字，不能开票！"},
                          Case{"应付款", "", "该凭证的应付款不是数字，不能开票！"}}) {
        VoucherRow row = truck();
        row[c.column] = c.value;
        try {
            invoiceRequest(row, "", std::nullopt);
            ADD_FAILURE() << c.message;
        } catch (const InvoiceRefused& refused) {
            EXPECT_STREQ(refused.what(), c.message);
        }
    }
}

// `net` is in kg, `sent` is the price invoicePrice must return.
struct PriceCase {
    long long net;
    const char* actualPrice;
    const char* cash;
    const char* sent;
};

TEST(InvoicePrice, EverySentPriceIsAcceptedByTheControl) {
    // For example 0.009 t × 1183 = 10.647, which does not match 10.65, while 0.009 × 1183.333333
    // does. A whole price is kept only when its product matches.
    const PriceCase cases[] = {
        {20345, "1183", "24068.14", "1183.000246"}, // 24068.135 rounded up: the whole price fails
        {20000, "1183", "23660.00", "1183"},        // a whole price that passes is kept
        {20000, "2412.5", "48250.00", "2412.5"},    // the half would round to 2412
        {12345, "1220", "15060.90", "1220"},        {9, "1183", "10.65", "1183.333333"},
        {99999, "3333", "333296.67", "3333.00003"}, {19400, "1220.4", "23675.76", "1220.4"},
    };
    for (const PriceCase& c : cases) {
        // tonnes() turns kg into text with three decimals, the num the control checks.
        const std::string num = tonnes(c.net);
        const std::string price = invoicePrice(num, c.actualPrice, c.cash);
        EXPECT_EQ(price, c.sent) << c.net;
        EXPECT_TRUE(CInvoiceLink::CheckItemAmount(num, price, c.cash))
            << num << " x " << price << " vs " << c.cash;
    }
    // The whole price 1183 fails here: 20.345 × 1183 = 24068.135 against 24068.14.
    EXPECT_FALSE(controlAcceptsAmount("20.345", "1183", "24068.14"));
    // A zero quantity leaves no price to find and is refused.
    EXPECT_THROW(invoicePrice("0.000", "1183", "0"), InvoiceRefused);
}

TEST(CurrentInvoice, NumberAsEightDigits) {
    // The number is left-padded to eight digits. Empty text, letters, signs, decimals and
    // exponents give no invoice.
    EXPECT_EQ(currentInvoice("3200174130", "1234"), (InvoiceNumber{"3200174130", "00001234"}));
    EXPECT_EQ(currentInvoice("C", "00000007"), (InvoiceNumber{"C", "00000007"}));
    for (const char* bad : {"", "12a", "-5", "1.5", "1e3"})
        EXPECT_FALSE(currentInvoice("C", bad)) << bad;
}

} // namespace
} // namespace hestova::invoice
