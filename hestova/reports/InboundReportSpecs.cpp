/*
 * Assembles the inbound reports' filter box specs and grid money columns: the 分厂 box, an optional
 * 汇总 box, the 结算类型 box with caller-supplied items, then the quality boxes.
 */
#include "InboundReportSpecs.h"

namespace hestova::reports {

FilterBoxSpec inboundBranchBox() {
    return {"edtCorp", "分厂", "分厂", "分厂", "所有", " select distinct 分厂 from foodin ", nullptr};
}

std::vector<FilterBoxSpec> inboundQualityBoxes() {
    // Six quality boxes; only 水分 and 容重 pass the trailing true, the same two the condition tables
    // treat as numeric.
    return {
        {"edtYLPM", "品名", "原粮品名", "品名", "所有", " select 原粮品名 from foodKind ", nullptr},
        {"edtSGXZ", "性质", "收购性质", "性质", "所有", " select 收购性质 from BuyKind ", nullptr},
        {"edtSF", "水分", "水分", "水分", "所有", " select 水分 from FoodWet order by 顺序 ", nullptr, true},
        {"edtXT", "型态", "型态", "型态", "所有", " select 型态 from stock ", nullptr},
        {"edtDJ", "等级", "等级", "等级", "所有", " select distinct 等级 from foodlevel ", nullptr},
        {"edtRZ", "容重", "容重", "容重", "所有", " select distinct 容重 from foodin ", nullptr, true},
    };
}

std::vector<FilterBoxSpec> inboundFilterBoxes(bool withReportType, const char* settlementItems) {
    std::vector<FilterBoxSpec> boxes{inboundBranchBox()};
    // The 汇总 box has fixed items, no column and default 总计, matching InboundFilters' reportType
    // default.
    if (withReportType)
        boxes.push_back({"edtBBLX", "汇总", "", "汇总", "总计", nullptr, "乡汇总|县汇总|总计"});
    // The settlement list comes from settlementItems rather than a query.
    boxes.push_back({"edtJSLX", "结算类型", "结算类型", "结算类型", "所有", nullptr, settlementItems});
    const std::vector<FilterBoxSpec> quality = inboundQualityBoxes();
    boxes.insert(boxes.end(), quality.begin(), quality.end());
    return boxes;
}

// Example: leading {车数, 净重} and trailing {备注} give 车数, 净重, 应付款, 卸车费, 运费补贴, 扣整晒费, 实付款, 备注, the five
// money columns in ￥ format.
std::vector<GridColumnSpec> withMoneyColumns(std::vector<GridColumnSpec> leading,
                                             const std::vector<GridColumnSpec>& trailing) {
    leading.insert(leading.end(), {{"应付款", nullptr, "￥#,##0.00"},
                                   {"卸车费", nullptr, "￥#,##0.00"},
                                   {"运费补贴", nullptr, "￥#,##0.00"},
                                   {"扣整晒费", nullptr, "￥#,##0.00"},
                                   {"实付款", nullptr, "￥#,##0.00"}});
    leading.insert(leading.end(), trailing.begin(), trailing.end());
    return leading;
}

} // namespace hestova::reports
