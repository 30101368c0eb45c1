// Approvals, rejections, deletions and the return to stock on the real database.
#include "RequestText.h"
#include "RequestsFixture.h"
#include "ReturnToStock.h"

namespace {

using namespace requests_testing;

class Approval : public RequestsTest {};

// Each case gets a fresh voucher at its flow state and one request of its kind, approved by 沈审批.
// Inbound tare re-weigh at 3 goes back to 2 with 批准 and flag1 1, while at 4 it is refused and
// stays 申请.
TEST_F(Approval, ReweighsAndReprintsApplyOnlyAtTheirFlowState) {
    struct Case {
        char kind;
        RequestKind request;
        int flowState;
        Decision decision;
        const char* after; // 流程号|column|flag1 after the approval
    };
    const Case cases[] = {
        {'i', RequestKind::GrossReweigh, 2, Decision::Applied, "1|批准|0"},
        {'i', RequestKind::GrossReweigh, 3, Decision::Refused, "3|申请|0"},
        {'i', RequestKind::TareReweigh, 3, Decision::Applied, "2|批准|1"},
        {'i', RequestKind::TareReweigh, 4, Decision::Refused, "4|申请|0"},
        {'i', RequestKind::SettlementReprint, 4, Decision::Applied, "4|批准|1"},
        {'i', RequestKind::SettlementReprint, 3, Decision::Refused, "3|申请|0"},
        {'i', RequestKind::VoucherReprint, 1, Decision::Applied, "1|批准|0"},
        {'o', RequestKind::GrossReweigh, 3, Decision::Applied, "2|批准|1"},
        {'o', RequestKind::GrossReweigh, 2, Decision::Refused, "2|申请|0"},
        {'o', RequestKind::TareReweigh, 2, Decision::Applied, "1|批准|0"},
        {'o', RequestKind::VoucherReprint, 3, Decision::Applied, "3|批准|1"},
        {'e', RequestKind::GrossReweigh, 2, Decision::Applied, "1|批准|0"},
        {'e', RequestKind::TareReweigh, 3, Decision::Applied, "2|批准|1"},
        {'e', RequestKind::TareReweigh, 2, Decision::Refused, "2|申请|0"},
    };
    // Numbers rise with each case, so no two cases share a voucher.
    int number = 0;
    for (const Case& c : cases) {
        const DetailProfile& profile = profileOf(c.kind);
        voucher(profile, ++number, c.flowState);
        const qint64 id = request(profile, number, c.request, requestKindName(c.request));
        const DecisionResult result = RequestEngine(profile, DM->ado).approve(id, "沈审批", true);
        const std::string context = std::string(1, c.kind) + " " + requestKindName(c.request).toStdString() +
                                    " at " + std::to_string(c.flowState);
        EXPECT_EQ(result.decision, c.decision) << context;
        EXPECT_EQ(stored(profile, std::string("流程号,") + requestColumn(c.request) + ",flag1", number),
                  c.after)
            << context;
        // An applied request is closed by 沈审批 with a time; a refused one stays pending with
        // neither.
        EXPECT_EQ(requestRow(profile, id), c.decision == Decision::Applied ? "批准|沈审批|1" : "申请|-|0")
            << context;
        // A reason comes with a refusal only.
        EXPECT_EQ(result.reason.isEmpty(), c.decision == Decision::Applied) << context;
    }
}

// A tare re-weigh is not approved while another terminal settles the voucher.
TEST_F(Approval, TareReweighWaitsForASettlementUnderWay) {
    // A second connection takes the MySQL named lock for settle/一分厂/90, prefixed with the database
    // name, with a zero timeout; get_lock gives "1" once it holds the lock.
    const DetailProfile& in = inboundDetail();
    voucher(in, 90, 3);
    const qint64 id = request(in, 90, RequestKind::TareReweigh, requestKindName(RequestKind::TareReweigh));
    zv::odbc::Connection settling = env.database.connect();
    const std::string branch = kBranch;
    ASSERT_EQ(
        settling.queryText("select get_lock(concat(database(),'/',?), 0)", {"settle/" + branch + "/90"}),
        "1");
    DecisionResult result = RequestEngine(in, DM->ado).approve(id, "沈审批", true);
    EXPECT_EQ(result.decision, Decision::Refused);
    EXPECT_EQ(result.reason, "凭证正在结算，请在结算完成后再审批！");
    EXPECT_EQ(stored(in, "流程号,是否重新皮重", 90), "3|申请");

    // With the lock released, the same request is approved and 流程号 goes from 3 back to 2.
    settling.queryText("select release_lock(concat(database(),'/',?))", {"settle/" + branch + "/90"});
    result = RequestEngine(in, DM->ado).approve(id, "沈审批", true);
    EXPECT_EQ(result.decision, Decision::Applied);
    EXPECT_EQ(stored(in, "流程号,是否重新皮重", 90), "2|批准");
}

// Requests are "column:old->new;" pairs. An old value written 15.50 still matches the stored 15.5.
// A change made since the request, flow state 3, a 流程号 pair, a missing ';', a non-number, 101 or
// -5 each refuse the request. The ends 100 and 0 are applied.
TEST_F(Approval, QualityChangeWritesThePairsWhileTheirOldValuesStillHold) {
    const DetailProfile& in = inboundDetail();
    struct Case {
        const char* text;
        int flowState;
        const char* changedSince; // a statement run between request and approval, or null
        Decision decision;
        const char* after; // 水分|杂质|是否检质修改|flag1
    };
    const Case cases[] = {
        {"水分:15.5->16;杂质:1.0->0.8;", 2, nullptr, Decision::Applied, "16.0|0.8|是|0"},
        {"水分:15.50->16;", 1, nullptr, Decision::Applied, "16.0|1.0|是|0"},
        {"水分:15.5->16;杂质:1.0->0.8;", 2, "update foodin set 杂质=1.2", Decision::Refused,
         "15.5|1.2|申请|0"},
        {"水分:15.5->16;杂质:1.0->0.8;", 3, nullptr, Decision::Refused, "15.5|1.0|申请|0"},
        {"水分:15.5->16;流程号:2->1;", 2, nullptr, Decision::Refused, "15.5|1.0|申请|0"},
        {"水分:15.5->16", 2, nullptr, Decision::Refused, "15.5|1.0|申请|0"},
        {"水分:15.5->abc;", 2, nullptr, Decision::Refused, "15.5|1.0|申请|0"},
        // Out of a grain voucher's range, then its ends.
        {"水分:15.5->101;", 2, nullptr, Decision::Refused, "15.5|1.0|申请|0"},
        {"水分:15.5->16;杂质:1.0->-5;", 2, nullptr, Decision::Refused, "15.5|1.0|申请|0"},
        {"水分:15.5->100;杂质:1.0->0;", 2, nullptr, Decision::Applied, "100.0|0.0|是|0"},
    };
    int number = 100;
    for (const Case& c : cases) {
        voucher(in, ++number, c.flowState);
        const qint64 id = request(in, number, RequestKind::QualityChange, c.text);
        // The statement runs on the case's voucher number between request and approval.
        if (c.changedSince)
            env.admin.exec(std::string(c.changedSince) + " where 凭证号=?", {number});
        DecisionResult result;
        try {
            result = RequestEngine(in, DM->ado).approve(id, "沈审批", true);
        } catch (const std::exception&) {
            // The stored values are still checked after such a refusal, so nothing may have been
            // written.
            result.decision = Decision::Refused; // the database refused the value: nothing was written
        }
        EXPECT_EQ(result.decision, c.decision) << c.text;
        EXPECT_EQ(stored(in, "水分,杂质,是否检质修改,flag1", number), c.after) << c.text;
        EXPECT_EQ(requestRow(in, id), c.decision == Decision::Applied ? "批准|沈审批|1" : "申请|-|0")
            << c.text;
    }
}

// The new 目的地 holds a ';' itself; encodeChanges carries it so it arrives whole. At flow state 3,
// flag1 becomes 1.
TEST_F(Approval, OutboundQualityChangeAfterTheLastWeighingMarksTheUpload) {
    const DetailProfile& out = outboundDetail();
    voucher(out, 7, 3, {{"目的地", "城西"}});
    const qint64 id =
        request(out, 7, RequestKind::QualityChange, encodeChanges({{"目的地", "城西", "城东;二库"}}));
    EXPECT_EQ(RequestEngine(out, DM->ado).approve(id, "沈审批", true).decision, Decision::Applied);
    EXPECT_EQ(stored(out, "目的地,是否检质修改,flag1", 7), "城东;二库|是|1");
}

// The last argument of approve decides: true sets 卸车费标准 to 0.0 when 收购性质 becomes 国家临时存储, false
// keeps 3.0.
TEST_F(Approval, StateReserveNatureFreesTheUnloadingFeeOnlyWhenTheIniSaysSo) {
    const DetailProfile& in = inboundDetail();
    for (const bool free : {true, false}) {
        const int number = free ? 1 : 2;
        voucher(in, number, 2, {{"卸车费标准", "3.0"}});
        const qint64 id = request(in, number, RequestKind::QualityChange, "收购性质:议价->国家临时存储;");
        EXPECT_EQ(RequestEngine(in, DM->ado).approve(id, "沈审批", free).decision, Decision::Applied);
        EXPECT_EQ(stored(in, "收购性质,卸车费标准", number), free ? "国家临时存储|0.0" : "国家临时存储|3.0");
    }
}

TEST_F(Approval, ARequestIsDecidedOnceAndAMissingVoucherClosesIt) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 1, 2);
    const qint64 id = request(in, 1, RequestKind::QualityChange, "水分:15.5->16;");
    zv::odbc::Connection other = env.database.connect();
    EXPECT_EQ(RequestEngine(in, DM->ado).approve(id, "沈审批", true).decision, Decision::Applied);
    // A second engine on another connection finds the request decided, for approval and rejection
    // alike, and the first approver stays on it.
    EXPECT_EQ(RequestEngine(in, other).approve(id, "王审批", true).decision, Decision::AlreadyDecided);
    EXPECT_EQ(RequestEngine(in, other).reject(id, "王审批").decision, Decision::AlreadyDecided);
    EXPECT_EQ(requestRow(in, id), "批准|沈审批|1");

    voucher(in, 2, 2);
    const qint64 gone = request(in, 2, RequestKind::GrossReweigh, "重检复称");
    env.admin.exec("delete from foodin where 凭证号=2");
    // The voucher was deleted after the request, so the request is closed as rejected, and voucher
    // 1 is left alone.
    EXPECT_EQ(RequestEngine(in, DM->ado).approve(gone, "沈审批", true).decision, Decision::VoucherGone);
    EXPECT_EQ(requestRow(in, gone), "拒绝|沈审批|1");
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin"), "1");
}

TEST_F(Approval, RejectionMarksTheColumnAndLeavesTheVoucher) {
    const DetailProfile& out = outboundDetail();
    voucher(out, 3, 3);
    const qint64 id = request(out, 3, RequestKind::GrossReweigh, "重检复称");
    // A rejection counts as Applied: the column reads 拒绝 and 流程号 stays 3.
    EXPECT_EQ(RequestEngine(out, DM->ado).reject(id, "沈审批").decision, Decision::Applied);
    EXPECT_EQ(stored(out, "流程号,是否重新毛重", 3), "3|拒绝");
    EXPECT_EQ(requestRow(out, id), "拒绝|沈审批|1");
}

TEST_F(Approval, DeletionLogsAndRejectsThePendingRequestsTogether) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 5, 2);
    voucher(in, 6, 3);
    const qint64 pending = request(in, 5, RequestKind::GrossReweigh, "重检复称");
    RequestEngine engine(in, DM->ado);
    // Voucher 6 at flow state 3 cannot be deleted without the last flag; voucher 5 at 2 can, which
    // closes its pending request and logs a 凭证删除 row with the text.
    EXPECT_FALSE(engine.deleteVoucher({kBranch, 6}, "质检单号：6,张三", "沈审批", false));
    EXPECT_TRUE(engine.deleteVoucher({kBranch, 5}, "质检单号：5,张三", "沈审批", false));
    EXPECT_EQ(env.admin.queryText("select group_concat(凭证号) from foodin"), "6");
    EXPECT_EQ(requestRow(in, pending), "拒绝|沈审批|1");
    EXPECT_EQ(env.admin.queryText(
                  "select concat_ws('|',凭证号,状态,申请内容) from syslog_apply where 功能描述='凭证删除'"),
              "5|批准|质检单号：5,张三");
    EXPECT_TRUE(engine.deleteVoucher({kBranch, 6}, "", "沈审批", true));
}

TEST_F(Approval, ReturnToStockCopiesWithSwappedWeightsOnce) {
    const DetailProfile& out = outboundDetail();
    voucher(out, 120, 3, {{"司机姓名", "赵六"}});
    voucher(out, 130, 1);
    voucher(out, 5, 3, {}, "二分厂");
    // With the ini counter at 0, the copy of 120 gets 131, one past the highest voucher 130 of
    // 一分厂; in 二分厂 the copy of 5 gets 6.
    env.writeIni("出库", "出库凭证号", "0");
    hestova::CheckedSave save = returnToStockSave(DM->ado);
    const ReturnResult result = returnToStock(save, DM->ado, {kBranch, 120}, "沈审批");
    EXPECT_EQ(result.outcome, ReturnOutcome::Returned);
    EXPECT_EQ(result.newNumber, 131);
    // The copy swaps 皮重 and 毛重, starts at flow state 1, keeps 司机姓名, records 沈审批 as 录入员 and holds
    // the source number in f5.
    EXPECT_EQ(stored(out, "皮重,毛重,流程号,f5,司机姓名,录入员", 131), "30000|10000|1|120|赵六|沈审批");
    EXPECT_EQ(stored(out, "f5,流程号,flag1", 120), "120|3|1"); // weighed: the centre learns it
    // Returning either the source or its copy a second time gives AlreadyReturned.
    for (const int number : {120, 131})
        EXPECT_EQ(returnToStock(save, DM->ado, {kBranch, number}, "沈审批").outcome,
                  ReturnOutcome::AlreadyReturned);

    const ReturnResult other = returnToStock(save, DM->ado, {"二分厂", 5}, "沈审批");
    EXPECT_EQ(other.newNumber, 6);
    EXPECT_EQ(stored(out, "分厂,f5", 6, "二分厂"), "二分厂|5");
    EXPECT_EQ(returnToStock(save, DM->ado, {kBranch, 999}, "沈审批").outcome, ReturnOutcome::VoucherGone);
    // A voucher at flow state 1 can be returned too; its flag1 stays 0.
    EXPECT_EQ(returnToStock(save, DM->ado, {kBranch, 130}, "沈审批").outcome, ReturnOutcome::Returned);
    EXPECT_EQ(stored(out, "f5,flag1", 130), "130|0"); // not weighed yet: nothing to upload
}

// Approving one's own settlement reprint leaves flag1 at 0 for a voucher at flow state 2 and sets
// it to 1 at flow state 4.
TEST_F(Approval, OwnReprintApprovalMarksForUploadPastTheLastWeighing) {
    const DetailProfile& in = inboundDetail();
    voucher(in, 140, 2);
    voucher(in, 141, 4);
    RequestEngine engine(in, DM->ado);
    for (const int number : {140, 141})
        engine.approveOwn({kBranch, number}, RequestKind::SettlementReprint, "沈审批");
    EXPECT_EQ(stored(in, "是否重打结算,flag1", 140), "批准|0");
    EXPECT_EQ(stored(in, "是否重打结算,flag1", 141), "批准|1");
}

} // namespace
