/*
 * Checks the link's reply builders with no peer running. Each test writes places directly through
 * the block view, calls a Get or Build method, and compares the exact GBK output, including CRLF
 * line ends. Every SetUp starts from a fresh namespace, so the block begins zero-filled.
 */
#include "LinkTestSupport.h"
#include "link/ErrorTexts.h"
#include "link/InvoiceLink.h"

using namespace invoice;
using namespace linktest;

namespace {

class InvoiceReply : public PrivateIpc {
protected:
    void SetUp() override {
        PrivateIpc::SetUp();
        link = std::make_unique<CInvoiceLink>();
        ASSERT_TRUE(link->Block());
    }
    // The block holds GBK text, so UTF-8 literals are converted before writing.
    void put(Place place, const std::string& utf8) const { link->Block().writeText(place, gbk(utf8)); }
    std::unique_ptr<CInvoiceLink> link;
};

// A code without a number is not a current invoice. The result is 0, and the stale output is
// cleared.
TEST_F(InvoiceReply, CurrentInvoiceOnlyWithANumber) {
    std::string text = "stale";
    put(place::kCurrentCode, "3200174130");
    EXPECT_EQ(link->GetCurInv(text), 0);
    EXPECT_EQ(text, "");
    put(place::kCurrentNumber, "00000007");
    EXPECT_EQ(link->GetCurInv(text), 1);
    EXPECT_EQ(text, "<InvInfo InvCode=\"3200174130\" InvNo=\"00000007\"/>\r\n");
}

// Attribute values have <, >, & and " escaped. TaxCode is empty because its place was never
// written.
TEST_F(InvoiceReply, PrintResultCarriesTheSoftwaresPlacesEscaped) {
    std::string text;
    put(place::kPrintedCode, "3200174130");
    put(place::kPrintedNumber, "00000007");
    put(place::kPrintDate, "2026-12-14");
    put(place::kOperator, "开票员");
    put(place::kMachineCode, "M<1>&\"");
    EXPECT_EQ(link->GetPrntReturnData(text), 1);
    EXPECT_EQ(text,
              gbk("<ReturnInfo>\r\n<InvInfo InvCode=\"3200174130\" InvNo=\"00000007\" Date=\"2026-12-14\" "
                  "Opter=\"开票员\" MacCode=\"M&lt;1&gt;&amp;&quot;\" TaxCode=\"\"/>\r\n</ReturnInfo>\r\n"));
}

// The item name loses only trailing spaces. The month is written to the block but does not appear
// in the reply. A total of 1234.5 is shown with four decimals.
TEST_F(InvoiceReply, QueryResultListsTheItemsTrimmedAndTheTotal) {
    std::string text;
    link->BuildQueryReturnInfo(text);
    EXPECT_EQ(text, "") << "no queried number";

    const BlockView& view = link->Block();
    put(place::kQueriedCode, "3200174130");
    put(place::kQueriedNumber, "00000007");
    view.writeByte(place::kInvoiceType, 2);
    put(item::at(0, item::kName), " 玉米   ");
    put(item::at(0, item::kQuantity), "2");
    put(item::at(0, item::kMonth), "12");
    view.writeInt(place::kItemCount, 1);
    view.writeDouble(place::kTotal, 1234.5);
    link->BuildQueryReturnInfo(text);
    EXPECT_EQ(
        text,
        gbk("<QueryReturnInfo>\r\n<InvInfo InvCode=\"3200174130\" InvNo=\"00000007\" InvType=\"2\"/>\r\n"
            "<Item name=\" 玉米\" num=\"2\" price=\"\" cash=\"\" taxItem=\"\" exattrib1=\"\" exattrib2=\"\" "
            "exattrib3=\"\"/>\r\n<TotalCash total=\"1234.5000\"/>\r\n</QueryReturnInfo>\r\n"));

    // A zero or negative item count lists no items, and any count above 40 is cut to 40. This way
    // a count read from the block never reaches past the items area.
    for (const auto& [count, items] : {std::pair{0, 0}, {-3, 0}, {41, 40}, {100000, 40}}) {
        view.writeInt(place::kItemCount, count);
        view.writeDouble(place::kTotal, 0.0);
        link->BuildQueryReturnInfo(text);
        std::size_t found = 0;
        for (auto at = text.find("<Item "); at != std::string::npos; at = text.find("<Item ", at + 1))
            ++found;
        EXPECT_EQ(found, static_cast<std::size_t>(items)) << "item count " << count;
        EXPECT_NE(text.find("total=\"0.0000\""), std::string::npos);
    }
}

// The error code is read from the last-error place. Codes with no text of their own fall back to
// the generic text, including 269, which is a defined result code.
TEST_F(InvoiceReply, ErrorTextsAreGbkAndUnknownCodesAreOtherErrors) {
    const std::pair<int, std::string> cases[] = {
        {0, "\xce\xde\xb4\xed\xce\xf3"}, // 无错误
        {35, gbk("无可用发票")},
        {256, gbk("组件校验出错,检查是否启动开票软件")},
        {258, "\xb4\xf2\xd3\xa1\xb3\xac\xca\xb1,"
              "\xc7\xeb\xbc\xec\xb2\xe9\xc9\xe8\xb1\xb8\xba\xcd\xbf\xaa\xc6\xb1\xc8\xed"
              "\xbc\xfe"}, // ASCII comma
        {264, gbk("数据输入出错，检查明细和金额")},
        {276, gbk("数据输入中金额超出当前卷退票累计金额限额，检查输入")},
        {269, gbk("其他错误")},
        {1000, gbk("其他错误")},
        {-1, gbk("其他错误")},
    };
    std::string text;
    for (const auto& [code, expected] : cases) {
        link->Block().writeInt(place::kLastError, code);
        EXPECT_EQ(link->GetErrInf(text), 1);
        EXPECT_EQ(text, expected) << code;
    }
    // Six two-byte characters come before the comma, hence offset 12.
    EXPECT_EQ(errorText(264).find("\xa3\xac"), 12u) << "full-width comma";
}

// The version place is filled when the link is constructed, before any command runs.
TEST_F(InvoiceReply, VersionTextIsInTheBlockFromTheStart) {
    std::string text;
    EXPECT_EQ(link->GetVersion(text), 1);
    EXPECT_EQ(text, "1.0033");
    EXPECT_TRUE(holds(link->Block(), place::kVersion, "1.0033"));
}

} // namespace
