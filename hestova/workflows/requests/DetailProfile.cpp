/*
 * Holds the per-kind data and request rules behind the detail and approval windows. A kind table
 * maps each RequestKind, by its enum position, to its logged name and voucher column. The three
 * profile accessors each build their DetailProfile once, as a function-local static: a flow
 * profile, table and module names, the columns a quality change may name, and the field list.
 * RequestState and detailActions are pure decisions over a VoucherFacts snapshot. RequestState
 * rates one kind, and detailActions combines those ratings with role and right level into the
 * enabled actions.
 */
#include "DetailProfile.h"

#include "DetailFields.h"

#include <algorithm>

namespace hestova::workflows {
namespace {

struct KindInfo {
    const char* name;
    const char* column;
};

// Rows must stay in RequestKind's declaration order, because requestKindName, requestColumn and
// requestKindNamed index or scan by the enum's integer value.
constexpr std::array<KindInfo, kRequestKinds> kKinds{{
    {"检质修改", "是否检质修改"},
    {"重检复称", "是否重新毛重"},
    {"空检复称", "是否重新皮重"},
    {"凭证复打", "是否重打凭证"},
    {"结算复打", "是否重打结算"},
}};

// Request-column values compared below: 申请 marks a pending request, 批准 an approved one.
const QString kRequested = QStringLiteral("申请");
const QString kApproved = QStringLiteral("批准");

} // namespace

QString requestKindName(RequestKind kind) {
    return QString::fromUtf8(kKinds[static_cast<int>(kind)].name);
}

const char* requestColumn(RequestKind kind) {
    return kKinds[static_cast<int>(kind)].column;
}

// Linear scan by logged name. An unknown name, such as the deletion kind 凭证删除, gives nothing;
// approve then refuses the request, and reject closes it without marking any voucher column.
std::optional<RequestKind> requestKindNamed(const QString& name) {
    for (int i = 0; i < kRequestKinds; ++i)
        if (name == QString::fromUtf8(kKinds[i].name))
            return static_cast<RequestKind>(i);
    return std::nullopt;
}

// The settlement reprint is offered only for inbound vouchers; the kinds keep the enum's order.
std::vector<RequestKind> DetailProfile::kinds() const {
    std::vector<RequestKind> kinds{RequestKind::QualityChange, RequestKind::GrossReweigh,
                                   RequestKind::TareReweigh, RequestKind::VoucherReprint};
    if (inbound)
        kinds.push_back(RequestKind::SettlementReprint);
    return kinds;
}

// Matches by text against both lists. A column in neither list can be named in no quality change,
// so the request check and the approval both refuse it.
bool DetailProfile::mayChange(const QString& column) const {
    const auto named = [&](const char* c) {
        return column == QString::fromUtf8(c);
    };
    return std::ranges::any_of(editableColumns, named) || std::ranges::any_of(recomputedColumns, named);
}

QString DetailProfile::fieldLabel(const QString& column) const {
    for (const DetailField& field : fields)
        if (column == QString::fromUtf8(field.column)) {
            const QString label = QString::fromUtf8(field.label);
            // A trailing full-width colon is dropped, so 售粮人： gives 售粮人; a label without one is
            // returned whole.
            return label.endsWith("：") ? label.chopped(1) : label;
        }
    return column;
}

// The entry stage is chosen when the state equals its stateAfter. Otherwise the earlier weighing
// stage is chosen when the state is exactly its stateAfter, and the later one in every other case.
// With gross stateAfter 3 and tare stateAfter 4, state 3 gives gross, while state 4 or any other
// state falls through to the last line and gives tare.
const FlowStage& DetailProfile::printStage(int flowState) const {
    if (flowState == flow.entry.stateAfter)
        return flow.entry;
    if (flowState == flow.gross.stateAfter && flow.gross.stateAfter < flow.tare.stateAfter)
        return flow.gross;
    if (flowState == flow.tare.stateAfter && flow.tare.stateAfter < flow.gross.stateAfter)
        return flow.tare;
    return flow.gross.stateAfter > flow.tare.stateAfter ? flow.gross : flow.tare;
}

// Starts at 1 when the column reads 申请, else 0. A reprint becomes 2 when approved, or on inbound
// when the user holds 管理员, even over a pending request. A reweigh is forced to 1 whenever the flow
// state differs from the state its stage reaches. A quality change keeps the column's rating.
int RequestState(const DetailProfile& profile, RequestKind kind, const VoucherFacts& facts) {
    const QString& column = facts.column(kind);
    int state = column == kRequested ? 1 : 0;
    switch (kind) {
    case RequestKind::VoucherReprint:
    case RequestKind::SettlementReprint:
        if (column == kApproved || (profile.inbound && facts.hasRole("管理员")))
            state = 2;
        break;
    case RequestKind::GrossReweigh:
        if (facts.flowState != profile.grossReweighAt())
            state = 1;
        break;
    case RequestKind::TareReweigh:
        if (facts.flowState != profile.tareReweighAt())
            state = 1;
        break;
    case RequestKind::QualityChange:
        break;
    }
    return state;
}

DetailActions detailActions(const DetailProfile& profile, const VoucherFacts& facts) {
    const bool admin = facts.hasRole("管理员");
    // Making a request needs right level 2 or more on the detail module.
    const bool mayRequest = facts.right >= 2;
    const auto open = [&](RequestKind kind) {
        return facts.column(kind) != kRequested;
    };
    // States up to 2 count as not yet weighed through; quality change and deletion depend on it.
    const bool entered = facts.flowState <= 2;

    DetailActions actions;
    actions.grossReweigh = mayRequest && RequestState(profile, RequestKind::GrossReweigh, facts) == 0;
    actions.tareReweigh = mayRequest && RequestState(profile, RequestKind::TareReweigh, facts) == 0;
    // On inbound, 管理员 skips only the pending and right checks of a quality change, never the
    // flow-state check. Reprints follow the 皮重员 and 结算员 roles, the settlement reprint needs the
    // settled state, and the log print needs only the right level.
    if (profile.inbound) {
        actions.qualityChange = entered && (admin || (open(RequestKind::QualityChange) && mayRequest));
        actions.voucherReprint = facts.hasRole("皮重员");
        actions.voucherReprintDirect = RequestState(profile, RequestKind::VoucherReprint, facts) == 2;
        actions.settlementReprint =
            facts.hasRole("结算员") && facts.flowState == profile.flow.settle.stateAfter;
        actions.settlementReprintDirect = RequestState(profile, RequestKind::SettlementReprint, facts) == 2;
        actions.remove = entered && mayRequest;
        actions.printLog = mayRequest;
    } else {
        // For the other kinds, 管理员 may change quality and delete at any flow state. The voucher
        // reprint is offered unless one is pending, and the settlement reprint and log print stay
        // false.
        actions.qualityChange = admin || (entered && open(RequestKind::QualityChange) && mayRequest);
        const int reprint = RequestState(profile, RequestKind::VoucherReprint, facts);
        actions.voucherReprint = mayRequest && reprint != 1;
        actions.voucherReprintDirect = reprint == 2;
        actions.remove = admin || (entered && mayRequest);
    }
    return actions;
}

namespace {

// Inbound columns the price recomputation sets; through recomputedColumns a quality change may
// also name them.
const std::vector<const char*> kInboundPrices{"标准水分",   "扣量标准", "水分扣价", "实际水分", "取值方式",
                                              "卸车费标准", "标准单价", "实际单价", "取值单价"};

} // namespace

const DetailProfile& inboundDetail() {
    // Built on the first call and then shared by every caller. Besides kInboundPrices,
    // editableColumns are the only columns an inbound quality change may name.
    static const DetailProfile profile{
        .flow = inboundFlow(),
        .requestTable = "syslog_apply",
        .detailModule = "PZlook",
        .approvalModule = "Apply",
        .inbound = true,
        .detailCaption = "入库凭证浏览",
        .detailClass = "TfmPZ2",
        .browserInstance = "fmPZ1",
        .editableColumns = {"原粮品名", "收购性质", "检验单号", "姓名",   "身份证",  "县",       "乡",
                            "地址",     "车马标志", "车牌号",   "水分",   "容重",    "实际单价", "杂质",
                            "型态",     "散袋积",   "检验员",   "样品",   "生霉",    "互混",     "黄粒米",
                            "整精米",   "谷外糙米", "不完善粒", "损伤粒", "掺杂扣重"},
        .recomputedColumns = kInboundPrices,
        .fields = inboundDetailFields(),
    };
    return profile;
}

const DetailProfile& outboundDetail() {
    // Outbound has no recomputed columns, so its quality changes are limited to editableColumns.
    static const DetailProfile profile{
        .flow = outboundFlow(),
        .requestTable = "syslog_apply_out",
        .detailModule = "Out_PZlook",
        .approvalModule = "Out_Apply",
        .inbound = false,
        .detailCaption = "出库凭证浏览",
        .detailClass = "TfmOut_PZ2",
        .browserInstance = "fmOut_PZ1",
        .editableColumns = {"司机姓名", "司机身份证", "司机驾驶证", "司机电话", "车马标志", "车牌号",
                            "目的地", "接货人", "接货人电话", "原粮品名", "收购性质", "水分", "容重", "等级",
                            "实际单价", "型态", "杂质"},
        .recomputedColumns = {},
        .fields = outboundDetailFields(),
    };
    return profile;
}

const DetailProfile& externalDetail() {
    static const DetailProfile profile{
        .flow = externalFlow(),
        .requestTable = "syslog_apply_other",
        .detailModule = "Other_PZlook",
        .approvalModule = "Other_Apply",
        .inbound = false,
        .detailCaption = "外购凭证浏览",
        .detailClass = "TfmOther_PZ2",
        .browserInstance = "fmOther_PZ1",
        .editableColumns = {"司机姓名", "司机身份证", "司机驾驶证", "司机电话", "车马标志", "车牌号",
                            "来源地", "原粮类型", "原粮品名", "收购性质", "水分", "容重", "等级", "实际单价",
                            "型态", "杂质"},
        .recomputedColumns = {},
        .fields = externalDetailFields(),
    };
    return profile;
}

} // namespace hestova::workflows
