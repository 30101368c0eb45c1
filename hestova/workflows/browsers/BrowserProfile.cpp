/*
 * Describes the three voucher browsers as static profiles and derives, from a flow's profile, the
 * voucher states and request check boxes a browser offers. Each profile pairs a report spec with
 * the view to query and with switches for name matching, return rows, the ID card and money
 * totals. It holds the spec's filter boxes, grid columns, captions and Excel sheet.
 * VoucherBrowserBase keeps one of these profiles by reference for its whole life. voucherStates
 * and requestMarks are rebuilt in a fixed order on every call. The browser matches its check boxes
 * to requestMarks by position, so reordering that list changes both the window and the column each
 * box filters.
 */
#include "BrowserProfile.h"

#include "InboundReportSpecs.h"

namespace hestova::workflows {
namespace {

using reports::FilterBoxSpec;
using reports::GridColumnSpec;

// Number format with thousands grouping, given only to the weight columns 净重, 毛重 and 皮重; the other
// columns pass null for it.
const char* const kGrouped = "#,##0";

// The request columns at the end of every grid.
std::vector<GridColumnSpec> withRequestColumns(std::vector<GridColumnSpec> leading,
                                               std::initializer_list<const char*> columns) {
    // The leading vector is taken by value and returned with each request column appended, with
    // null second and third fields like the plain columns. The inbound grid gains seven such
    // columns, and the outbound and external grids gain six each.
    for (const char* column : columns)
        leading.push_back({column, nullptr, nullptr});
    return leading;
}

std::vector<FilterBoxSpec> inboundBoxes() {
    // The inbound 凭证类型 box has an empty column but a fourth field naming 凭证类型, which the
    // unremembered kinds leave null, and its item list adds 结算完成. The shared branch box follows
    // it, then the quality boxes from the inbound report specs, in that order.
    std::vector<FilterBoxSpec> boxes{
        {"edtPZLX", "凭证类型", "", "凭证类型", "所有", nullptr, "所有|检质完成|毛重完成|皮重完成|结算完成"},
        reports::inboundBranchBox(),
    };
    const std::vector<FilterBoxSpec> quality = reports::inboundQualityBoxes();
    boxes.insert(boxes.end(), quality.begin(), quality.end());
    return boxes;
}

// The boxes of the kinds that remember nothing: 凭证类型, the branch, the variety and the kind's own.
std::vector<FilterBoxSpec> unrememberedBoxes(const char* branchSql, std::vector<FilterBoxSpec> own) {
    // The three shared boxes come first and the kind's own boxes follow in the order passed. Here
    // 凭证类型 stops at 皮重完成, 品名 defaults to 玉米, and the branch list runs the SQL given by the caller.
    std::vector<FilterBoxSpec> boxes{
        {"edtPZLX", "凭证类型", "", nullptr, "所有", nullptr, "所有|检质完成|毛重完成|皮重完成"},
        {"edtCorp", "分厂", "分厂", nullptr, "所有", branchSql, nullptr},
        {"edtYLPM", "品名", "原粮品名", nullptr, "玉米", " select 原粮品名 from foodKind ", nullptr},
    };
    boxes.insert(boxes.end(), own.begin(), own.end());
    return boxes;
}

} // namespace

// Built once, on the first call, as a function-local static, and returned by reference so the
// browser can keep it. Only the inbound kind types the seller's name into a free line edit
// (nameIsList false) and reads the card reader's ID number. Its money columns and totals follow
// the pricing mode. Its grid columns are split into two lists handed to reports::withMoneyColumns,
// and the request columns are appended to what that returns.
const BrowserProfile& inboundBrowser() {
    static const BrowserProfile profile{
        .flow = inboundFlow(),
        .spec =
            {
                .windowClass = "TfmPZ1",
                .caption = "入库凭证浏览",
                .helpArea = inboundFlow().helpArea,
                .iniSection = "凭证浏览",
                .sheetName = "凭证浏览报表",
                .rightModule = nullptr,
                .groupItems = false,
                .boxes = inboundBoxes(),
                .columns = withRequestColumns(reports::withMoneyColumns(
                                                  {
                                                      {"分厂", nullptr, nullptr},
                                                      {"流程", nullptr, nullptr},
                                                      {"凭证号", nullptr, nullptr},
                                                      {"检验单号", "验单号", nullptr},
                                                      {"姓名", nullptr, nullptr},
                                                      {"原粮品名", "品名", nullptr},
                                                      {"收购性质", "性质", nullptr},
                                                      {"水分", nullptr, nullptr},
                                                      {"容重", nullptr, nullptr},
                                                      {"型态", nullptr, nullptr},
                                                      {"等级", nullptr, nullptr},
                                                      {"杂质", nullptr, nullptr},
                                                      {"实际单价", "单价", nullptr},
                                                      {"净重", nullptr, kGrouped},
                                                      {"毛重", nullptr, kGrouped},
                                                      {"皮重", nullptr, kGrouped},
                                                      {"掺杂扣重", "掺杂", nullptr},
                                                  },
                                                  {
                                                      {"县", nullptr, nullptr},
                                                      {"乡", nullptr, nullptr},
                                                      {"身份证", nullptr, nullptr},
                                                      {"车马标志", nullptr, nullptr},
                                                      {"车牌号", nullptr, nullptr},
                                                      {"皮重时间", nullptr, nullptr},
                                                      {"毛重时间", nullptr, nullptr},
                                                      {"结算时间", nullptr, nullptr},
                                                      {"皮重员", nullptr, nullptr},
                                                      {"毛重员", nullptr, nullptr},
                                                      {"结算员", nullptr, nullptr},
                                                  }),
                                              {"是否检质修改", "是否毛重修改", "是否皮重修改", "是否重新毛重",
                                               "是否重新皮重", "是否重打凭证", "是否重打结算"}),
                .withTimes = true,
            },
        .view = "v_foodin_pz",
        .nameColumn = "姓名",
        .nameMatch = NameMatch::Prefix,
        .nameIsList = false,
        .numberFindsReturn = false,
        .readsIdCard = true,
        .moneyTotals = true,
        .detail = {"TfmPZ2", "入库凭证浏览"},
    };
    return profile;
}

// In the outbound browser the driver box edtXM is a list read from foodout, so 所有 adds no
// condition. numberFindsReturn makes a voucher number also bring up the row whose f5 points to it,
// as 13 does for 11 in the tests. The gross and tare weights are captioned 出车重 and 进车重, and
// without money columns its totals stop at net weight.
const BrowserProfile& outboundBrowser() {
    static const BrowserProfile profile{
        .flow = outboundFlow(),
        .spec =
            {
                .windowClass = "TfmOut_PZ1",
                .caption = "出库凭证浏览",
                .helpArea = outboundFlow().helpArea,
                .iniSection = nullptr,
                .sheetName = "出库凭证浏览报表",
                .rightModule = nullptr,
                .groupItems = false,
                .boxes = unrememberedBoxes(" select distinct 分厂 from foodout ",
                                           {
                                               {"edtSGXZ", "性质", "收购性质", nullptr, "议价",
                                                " select 收购性质 from BuyKind ", nullptr},
                                               {"edtMDD", "目的地", "目的地", nullptr, "所有",
                                                " select distinct 目的地 from foodout ", nullptr},
                                               {"edtCPH", "车牌号", "车牌号", nullptr, "所有",
                                                " select distinct 车牌号 from foodout ", nullptr},
                                               {"edtXM", "司 机", "", nullptr, "所有",
                                                " select distinct 司机姓名 from foodout ", nullptr},
                                           }),
                .columns = withRequestColumns(
                    {
                        {"分厂", nullptr, nullptr},     {"流程", nullptr, nullptr},
                        {"凭证号", nullptr, nullptr},   {"f5", "退库关联", nullptr},
                        {"司机姓名", nullptr, nullptr}, {"司机身份证", nullptr, nullptr},
                        {"车牌号", nullptr, nullptr},   {"目的地", nullptr, nullptr},
                        {"接货人", nullptr, nullptr},   {"原粮品名", "品名", nullptr},
                        {"收购性质", "性质", nullptr},  {"净重", nullptr, kGrouped},
                        {"毛重", "出车重", kGrouped},   {"皮重", "进车重", kGrouped},
                        {"型态", nullptr, nullptr},     {"水分", nullptr, nullptr},
                        {"车马标志", nullptr, nullptr}, {"皮重时间", nullptr, nullptr},
                        {"毛重时间", nullptr, nullptr}, {"皮重员", nullptr, nullptr},
                        {"毛重员", nullptr, nullptr},
                    },
                    {"是否检质修改", "是否毛重修改", "是否皮重修改", "是否重新毛重", "是否重新皮重",
                     "是否重打凭证"}),
                .withTimes = true,
            },
        .view = "v_foodout_pz",
        .nameColumn = "司机姓名",
        .nameMatch = NameMatch::Prefix,
        .nameIsList = true,
        .numberFindsReturn = true,
        .readsIdCard = false,
        .moneyTotals = false,
        .detail = {"TfmOut_PZ2", "出库凭证浏览"},
    };
    return profile;
}

// The external-purchase browser is laid out like the outbound one, but the driver name matches
// anywhere in it (Contains), so 张 also finds 李张. Its driver list reads 司机表 rather than
// foodotherin. A voucher number finds only its own row here.
const BrowserProfile& externalBrowser() {
    static const BrowserProfile profile{
        .flow = externalFlow(),
        .spec =
            {
                .windowClass = "TfmOther_PZ1",
                .caption = "外购凭证浏览",
                .helpArea = externalFlow().helpArea,
                .iniSection = nullptr,
                .sheetName = "外购凭证浏览报表",
                .rightModule = nullptr,
                .groupItems = false,
                .boxes = unrememberedBoxes(" select distinct 分厂 from foodotherin ",
                                           {
                                               {"edtYLLX", "类型", "原粮类型", nullptr, "所有",
                                                " select 原粮类型 from foodType ", nullptr},
                                               {"edtLYD", "来源地", "来源地", nullptr, "所有",
                                                " select distinct 来源地 from foodotherin ", nullptr},
                                               {"edtCPH", "车牌号", "车牌号", nullptr, "所有",
                                                " select distinct 车牌号 from foodotherin ", nullptr},
                                               {"edtXM", "司 机", "", nullptr, "所有",
                                                " select distinct 司机姓名 from 司机表", nullptr},
                                           }),
                .columns = withRequestColumns(
                    {
                        {"分厂", nullptr, nullptr},       {"流程名称", nullptr, nullptr},
                        {"凭证号", nullptr, nullptr},     {"原粮类型", nullptr, nullptr},
                        {"原粮品名", "品名", nullptr},    {"收购性质", "性质", nullptr},
                        {"来源地", nullptr, nullptr},     {"车牌号", nullptr, nullptr},
                        {"净重", nullptr, kGrouped},      {"毛重", nullptr, kGrouped},
                        {"皮重", nullptr, kGrouped},      {"司机姓名", nullptr, nullptr},
                        {"司机身份证", nullptr, nullptr}, {"司机驾驶证", nullptr, nullptr},
                        {"型态", nullptr, nullptr},       {"水分", nullptr, nullptr},
                        {"车马标志", nullptr, nullptr},   {"司机电话", nullptr, nullptr},
                        {"皮重时间", nullptr, nullptr},   {"毛重时间", nullptr, nullptr},
                        {"皮重员", nullptr, nullptr},     {"毛重员", nullptr, nullptr},
                    },
                    {"是否检质修改", "是否毛重修改", "是否皮重修改", "是否重新皮重", "是否重新毛重",
                     "是否重打凭证"}),
                .withTimes = true,
            },
        .view = "v_foodOtherin_PZ",
        .nameColumn = "司机姓名",
        .nameMatch = NameMatch::Contains,
        .nameIsList = true,
        .numberFindsReturn = false,
        .readsIdCard = false,
        .moneyTotals = false,
        .detail = {"TfmOther_PZ2", "外购凭证浏览"},
    };
    return profile;
}

// The first entry, 所有, has flow state 0 and so lists vouchers in any state; it and 检质完成 both
// select by 凭证录入时间. The two weighing states take their totals flag from that flow step's
// marksUpload. 结算完成 always shows totals and is added only when the settle step has a nonzero
// stateAfter.
std::vector<VoucherState> voucherStates(const FlowProfile& flow) {
    std::vector<VoucherState> states{
        {"所有", "凭证录入时间", "录入", 0, false},
        {"检质完成", "凭证录入时间", "录入", flow.entry.stateAfter, false},
        {"毛重完成", "毛重时间", "毛重", flow.gross.stateAfter, flow.gross.marksUpload},
        {"皮重完成", "皮重时间", "皮重", flow.tare.stateAfter, flow.tare.marksUpload},
    };
    if (flow.settle.stateAfter != 0)
        states.push_back({"结算完成", "结算时间", "结算", flow.settle.stateAfter, true});
    return states;
}

// Looks the name up in a freshly built list and returns a copy of the match, or nullopt for any
// text not in the list, such as a state typed by hand. The constructor dereferences the result for
// reports::kAll and so relies on that name matching the first entry.
std::optional<VoucherState> voucherState(const FlowProfile& flow, const QString& name) {
    for (VoucherState& state : voucherStates(flow))
        if (state.name == name)
            return state;
    return std::nullopt;
}

// Order matters because the browser creates its check boxes from this list and later maps the i-th
// box to the i-th entry's column. 结算复打 falls between 检质修改 and 毛重修改 and exists only when the settle
// step has a state, so a settled kind has seven marks and the others six.
std::vector<RequestMark> requestMarks(const FlowProfile& flow) {
    std::vector<RequestMark> marks{
        {"edtZJFC", "重检复称", "是否重新毛重"},
        {"edtKJFC", "空检复称", "是否重新皮重"},
        {"edtPZFD", "凭证复打", "是否重打凭证"},
        {"edtJZXG", "检质修改", "是否检质修改"},
    };
    if (flow.settle.stateAfter != 0)
        marks.push_back({"edtJSFD", "结算复打", "是否重打结算"});
    marks.insert(marks.end(),
                 {{"edtMZXG", "毛重修改", "是否毛重修改"}, {"edtPZXG", "皮重修改", "是否皮重修改"}});
    return marks;
}

} // namespace hestova::workflows
