// The enabling rules of the detail windows and the request text, per voucher kind.
#include "DetailProfile.h"
#include "RequestText.h"

#include <gtest/gtest.h>

namespace {

using namespace hestova::workflows;

// Any kind other than 'i' or 'o' maps to the external profile, so 'e' in the tables below relies
// on that fallback.
const DetailProfile& profileOf(char kind) {
    return kind == 'i' ? inboundDetail() : kind == 'o' ? outboundDetail() : externalDetail();
}

// Every request column gets the same text, "否" unless a case gives another, so one value stands
// for the state of all requests at once.
VoucherFacts facts(int flowState, const char* roles, int right, const char* column = "否") {
    VoucherFacts f;
    f.flowState = flowState;
    f.columns.fill(QString::fromUtf8(column));
    f.roleText = QString::fromUtf8(roles);
    f.right = right;
    return f;
}

// Each row of the table below is one input and the full expected action set; the whole
// DetailActions is compared with one EXPECT_EQ, so it needs an equality operator.
struct ActionCase {
    char kind;
    int flowState;
    const char* roles;
    int right;
    const char* column; // every request column
    DetailActions expected;
};

// Read rows in pairs to see one input change. Inbound state 2, right 2, "否" enables quality,
// gross, delete and print log. Dropping the right to 1 turns every action off. Changing the
// columns to "申请" keeps only delete and print log, because a pending request blocks new ones.
TEST(DetailRules, ActionsFollowFlowStateColumnRolesAndRight) {
    // quality, gross, tare, reprint, reprint direct, settlement, settlement direct, delete, print log
    const ActionCase cases[] = {
        {'i', 2, "", 2, "否", {true, true, false, false, false, false, false, true, true}},
        {'i', 2, "", 2, "申请", {false, false, false, false, false, false, false, true, true}},
        {'i', 2, "", 1, "否", {false, false, false, false, false, false, false, false, false}},
        {'i', 2, "管理员", 1, "申请", {true, false, false, false, true, false, true, false, false}},
        {'i', 3, "管理员", 2, "否", {false, false, true, false, true, false, true, false, true}},
        {'i', 3, "皮重员", 1, "否", {false, false, false, true, false, false, false, false, false}},
        {'i', 1, "皮重员", 1, "批准", {false, false, false, true, true, false, true, false, false}},
        {'i', 4, "结算员", 2, "批准", {false, false, false, false, true, true, true, false, true}},
        {'i', 3, "结算员", 2, "否", {false, false, true, false, false, false, false, false, true}},
        {'o', 3, "", 2, "否", {false, true, false, true, false, false, false, false, false}},
        {'o', 2, "", 2, "否", {true, false, true, true, false, false, false, true, false}},
        {'o', 2, "", 2, "申请", {false, false, false, false, false, false, false, true, false}},
        {'o', 2, "", 2, "批准", {true, false, true, true, true, false, false, true, false}},
        {'o', 3, "管理员", 1, "申请", {true, false, false, false, false, false, false, true, false}},
        {'o', 1, "", 1, "批准", {false, false, false, false, true, false, false, false, false}},
        {'e', 2, "", 2, "否", {true, true, false, true, false, false, false, true, false}},
        {'e', 3, "", 2, "否", {false, false, true, true, false, false, false, false, false}},
        {'e', 3, "管理员", 2, "否", {true, false, true, true, false, false, false, true, false}},
    };
    // The failure message repeats every input of the row, so a failing case can be found in the
    // table.
    for (const ActionCase& c : cases) {
        const DetailActions actions =
            detailActions(profileOf(c.kind), facts(c.flowState, c.roles, c.right, c.column));
        EXPECT_EQ(actions, c.expected) << c.kind << " state " << c.flowState << " roles " << c.roles
                                       << " right " << c.right << " column " << c.column;
    }
}

// RequestState is compared as a plain int. Inbound GrossReweigh gives 0 at state 2 with "否" but 1
// at state 3, or at state 2 once a request is already pending ("申请").
TEST(DetailRules, RequestStateByKindAndProfile) {
    struct Case {
        char kind;
        RequestKind request;
        int flowState;
        const char* roles;
        const char* column;
        int expected;
    };
    const Case cases[] = {
        {'i', RequestKind::GrossReweigh, 2, "", "否", 0},
        {'i', RequestKind::GrossReweigh, 3, "", "否", 1},
        {'i', RequestKind::GrossReweigh, 2, "", "申请", 1},
        {'i', RequestKind::TareReweigh, 3, "", "拒绝", 0},
        {'o', RequestKind::GrossReweigh, 3, "", "是", 0},
        {'o', RequestKind::GrossReweigh, 2, "", "否", 1},
        {'o', RequestKind::TareReweigh, 2, "", "否", 0},
        {'e', RequestKind::TareReweigh, 2, "", "否", 1},
        {'i', RequestKind::VoucherReprint, 1, "", "批准", 2},
        {'i', RequestKind::VoucherReprint, 1, "管理员", "申请", 2},
        {'o', RequestKind::VoucherReprint, 1, "管理员", "申请", 1},
        {'o', RequestKind::VoucherReprint, 1, "", "批准", 2},
        {'i', RequestKind::QualityChange, 4, "", "申请", 1},
        {'i', RequestKind::QualityChange, 4, "", "是", 0},
    };
    // The right is fixed at 2 here, so only kind, flow state, roles and column text vary between
    // rows.
    for (const Case& c : cases)
        EXPECT_EQ(RequestState(profileOf(c.kind), c.request, facts(c.flowState, c.roles, 2, c.column)),
                  c.expected)
            << c.kind << " " << requestKindName(c.request).toStdString() << " state " << c.flowState << " "
            << c.column;
}

// Inbound state 4 reuses the stage of state 3 (10013, kind 3). Outbound states 2 and 3 map to
// switches 20013 and 20012, so the switch order does not follow the state order.
TEST(DetailRules, ReprintPrintsTheStepOfTheFlowState) {
    struct Case {
        char kind;
        int flowState;
        int printSwitch;
        int printKind;
    };
    const Case cases[] = {{'i', 1, 10011, 1},  {'i', 2, 10012, 2}, {'i', 3, 10013, 3}, {'i', 4, 10013, 3},
                          {'o', 1, 20011, 7},  {'o', 2, 20013, 8}, {'o', 3, 20012, 9}, {'e', 1, 30011, 11},
                          {'e', 2, 30012, 12}, {'e', 3, 30013, 13}};
    for (const Case& c : cases) {
        // printStage returns a reference into the profile, so the stage is read without being
        // copied.
        const FlowStage& stage = profileOf(c.kind).printStage(c.flowState);
        EXPECT_EQ(std::pair(stage.printSwitch, stage.printKind), std::pair(c.printSwitch, c.printKind))
            << c.kind << " " << c.flowState;
    }
}

// The values hold the separators themselves (";", "->", "-", ">") and backslashes, which
// encodeChanges must escape so that parseChanges splits them back into the same triples.
TEST(RequestText, ChangesRoundTripThroughEscapedSeparators) {
    const std::vector<std::vector<ColumnChange>> cases{
        {{"水分", "15.5", "16"}, {"杂质", "1.0", "0.8"}},
        {{"地址", "东街;3号", "西街->5号"}, {"姓名", "", "张三"}},
        {{"车牌号", "a\\b", "x-"}, {"地址", "->;\\", ">"}},
        {{"地址", "-", "->"}},
    };
    for (const auto& changes : cases) {
        const QString text = encodeChanges(changes);
        EXPECT_EQ(parseChanges(text), changes) << text.toStdString();
    }
    // Values without separators are written bare, each change as name:old->new and each ending in
    // ";".
    EXPECT_EQ(encodeChanges({{"水分", "15.5", "16"}, {"杂质", "1.0", "0.8"}}),
              "水分:15.5->16;杂质:1.0->0.8;");
}

// Older texts were written without escapes and must still parse. A backslash that escapes nothing,
// as in "C:\路", is kept literally.
TEST(RequestText, UnescapedTextsStillParseAndBrokenOnesDoNot) {
    EXPECT_EQ(parseChanges("水分:15.5->16;杂质:1.0->0.8;"),
              (std::vector<ColumnChange>{{"水分", "15.5", "16"}, {"杂质", "1.0", "0.8"}}));
    EXPECT_EQ(parseChanges("地址:C:\\路->D:\\路;"),
              (std::vector<ColumnChange>{{"地址", "C:\\路", "D:\\路"}}));
    // A missing trailing ";", a missing ":" after the column or a missing "->" makes parseChanges
    // return a value that tests false.
    for (const char* broken : {"水分:15.5->16", "水分15.5->16;", "水分:15.5;"})
        EXPECT_FALSE(parseChanges(QString::fromUtf8(broken))) << broken;
}

// Numbers compare by value, so "1.0" equals "1". Empty equals only empty, not "0". Text that is
// not a number must match exactly, so an inner space makes "张三" differ.
TEST(RequestText, NumbersCompareByValue) {
    EXPECT_TRUE(sameValue("1.0", "1"));
    EXPECT_TRUE(sameValue("", ""));
    EXPECT_FALSE(sameValue("1.0", "1.05"));
    EXPECT_FALSE(sameValue("", "0"));
    EXPECT_FALSE(sameValue("张三", "张 三"));
}

} // namespace
