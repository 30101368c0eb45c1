// The issue request of the electronic invoice and the values of the software's replies.
#include "ElectronicInvoice.h"

#include <gtest/gtest.h>

namespace hestova::invoice {
namespace {

// One voucher row keyed by the database's column names, which each test edits one column of. In
// 实际单价 mode 净重 12000 and 实付款 18000.00 give a unit price of 1.5; in 标准单价 mode 干粮净重 11820.5 and 实付款2
// 17730.75 are used instead.
VoucherRow truck() {
    return {{"姓名", "张三"},         {"身份证", "370102199001011234"},
            {"地址", "东山县河口乡"}, {"原粮品名", "玉米"},
            {"等级", "二等"},         {"检验员", "赵六"},
            {"净重", "12000"},        {"实付款", "18000.00"},
            {"干粮净重", "11820.5"},  {"实付款2", "17730.75"}};
}

// The whole request expected for truck(): `total` appears in both KPHJJE and SPJE, `price` in SPDJ
// and `quantity` in SPSL. The row fills the other fields: 姓名 goes to XHFMC, 检验员 to both SKY and
// KPY, 等级 to GGXH. context() fills FP_DM, FPHM and KPRQ.
std::string expected(const char* total, const char* price, const char* quantity) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ROOT><SG_FP_XX><FPT class=\"FPT\">"
               "<PYCODE>JBCL1</PYCODE><KPLX>1</KPLX><XHFBH></XHFBH><XHFMC>张三</XHFMC><XHFSBH></XHFSBH>"
               "<XHFDZ>东山县河口乡</XHFDZ><XHFDH></XHFDH><FP_DM>144031900111</FP_DM><FPHM>00000007</FPHM>"
               "<KPRQ>2026-12-14</KPRQ><YFPDM>144031900111</YFPDM><YFPHM></YFPHM><KPHJJE>") +
           total +
           "</KPHJJE><SKY>赵六</SKY><KPY>赵六</KPY><BZ></BZ><XHFYHZH></XHFYHZH>"
           "<XHFSFZH>370102199001011234</XHFSFZH><FKFYHZH></FKFYHZH><SPLYD></SPLYD><HYFL>批发业</HYFL></FPT>"
           "<SPH_JLS class=\"SPH_JL;\" size=\"1\"><SPH_JL><SPHXH>1</SPHXH><SPDM></SPDM><SPMC>玉米</SPMC>"
           "<SPJC></SPJC><SPDJ>" +
           price + "</SPDJ><SPSL>" + quantity + "</SPSL><SPJE>" + total +
           "</SPJE><GGXH>二等</GGXH><JLDW_DM></JLDW_DM><JLDW_MC>公斤</JLDW_MC><ZDY1></ZDY1><BZ></BZ>"
           "</SPH_JL></SPH_JLS></SG_FP_XX></ROOT>";
}

// The fields are the pricing mode, then the invoice code, number and date. The mode chooses which
// weight and amount columns are read.
IssueContext context(const char* mode) {
    return {mode, "144031900111", "00000007", "2026-12-14"};
}

TEST(ElectronicInvoice, RequestByPricingMode) {
    // 18000.00 / 12000 = 1.5, sent with four decimals as 1.5000. The quantity is the 净重 text as
    // stored.
    EXPECT_EQ(electronicInvoiceRequest(truck(), context("实际单价")),
              expected("18000.00", "1.5000", "12000"));
    // The database's text of the amount may lack its zero cents; the invoice keeps them.
    VoucherRow plain = truck();
    plain["实付款"] = "18000";
    EXPECT_EQ(electronicInvoiceRequest(plain, context("实际单价")), expected("18000.00", "1.5000", "12000"));
    // 17730.75 / 11820.5 = 1.49999...: four decimals, halves away from zero.
    EXPECT_EQ(electronicInvoiceRequest(truck(), context("标准单价")),
              expected("17730.75", "1.5000", "11820.5"));
}

TEST(ElectronicInvoice, ValuesAreEscapedAndBadFiguresRefused) {
    VoucherRow row = truck();
    // Markup characters in a value are escaped in the element text, not sent raw.
    row["姓名"] = "A&B <C>";
    EXPECT_NE(electronicInvoiceRequest(row, context("实际单价")).find("<XHFMC>A&amp;B &lt;C&gt;</XHFMC>"),
              std::string::npos);

    // Each entry lists the mode, the column overwritten, its value and the exact refusal text. A
    // negative weight (-3) is refused with the same "为0" text as zero; an empty or non-numeric
    // value is refused as "不是数字".
    const std::tuple<const char*, const char*, const char*, const char*> refused[] = {
        {"实际单价", "净重", "0", "该凭证的净重为0，不能开票！"},
        {"标准单价", "干粮净重", "-3", "该凭证的干粮净重为0，不能开票！"},
        {"实际单价", "净重", "", "该凭证的净重不是数字，不能开票！"},
        {"实际单价", "实付款", "x", "该凭证的实付款不是数字，不能开票！"},
    };
    for (const auto& [mode, column, value, message] : refused) {
        // The row is reset on each pass, so only one column differs from truck().
        row = truck();
        row[column] = value;
        try {
            electronicInvoiceRequest(row, context(mode));
            // Reached only if no InvoiceRefused was thrown.
            ADD_FAILURE() << column << "=" << value;
        } catch (const InvoiceRefused& refusal) {
            EXPECT_STREQ(refusal.what(), message);
        }
    }
}

TEST(ElectronicInvoice, ReplyValuesAreCutByTheirFirstTags) {
    // replyValue cuts between the first opening tag and the first closing tag of that name, and
    // decodes entities. It gives nullopt when the tag is missing, unclosed, or its first closing
    // tag stands before the opening one. An empty element gives "", which is distinct from
    // nullopt.
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"<JG_DM>0000</JG_DM><JG_MS></JG_MS>", "JG_DM", "0000"},
        {"<JG_DM>0000</JG_DM><JG_MS></JG_MS>", "JG_MS", ""},
        {"<JG_DM>0000</JG_DM>", "JG_MS", std::nullopt},
        {"<FPHM>1</FPHM><FPHM>2</FPHM>", "FPHM", "1"},
        {"</FPHM><FPHM>2</FPHM>", "FPHM", std::nullopt}, // the first closing tag stands before
        {"<JG_MS>A &amp; B &lt;1&gt;</JG_MS>", "JG_MS", "A & B <1>"},
        {"<JG_MS>unclosed", "JG_MS", std::nullopt},
    };
    for (const auto& [reply, tag, value] : cases)
        EXPECT_EQ(replyValue(reply, tag), value) << reply << " " << tag;

    EXPECT_TRUE(isReplyOk("<ROOT><JG_DM>0000</JG_DM><JG_MS></JG_MS></ROOT>"));
    // isReplyOk needs JG_DM to be exactly 0000: a trailing space, another code, a missing JG_DM or
    // an empty reply all fail.
    for (const char* reply : {"<JG_DM>0000 </JG_DM>", "<JG_DM>3001</JG_DM>", "<JG_MS>成功</JG_MS>", ""})
        EXPECT_FALSE(isReplyOk(reply)) << reply;
    EXPECT_EQ(replyMessage("<JG_DM>3001</JG_DM><JG_MS>开票员未登录</JG_MS>"), "开票员未登录");
    // With no JG_MS the message is empty, not an error.
    EXPECT_EQ(replyMessage("<JG_DM>3001</JG_DM>"), "");
}

} // namespace
} // namespace hestova::invoice
