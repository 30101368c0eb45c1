/*
 * Builds the ordered field lists that each voucher kind's detail window shows. Each entry pairs a
 * control name, a label and a voucher column, and may be marked editable and carry a list
 * statement for a drop-down. The inbound list is written out in full. The outbound and external
 * lists share one driver-voucher list, into which each splices its own fields.
 * DetailProfile::fieldLabel reads these labels back to name columns in requests and approvals.
 */
#include "DetailFields.h"

#include "DriverPick.h"

namespace hestova::workflows {
namespace {

// The fields every driver voucher shows, with its own after the vehicle.
std::vector<DetailField> driverFields(std::vector<DetailField> own) {
    // Weights, staff, times and the request columns (是否…) carry no editable flag, so the window
    // shows them read-only; only the driver field takes its list statement from driverListSql().
    std::vector<DetailField> fields{
        {"edtPZH", "凭证号：", "凭证号"},
        {"edtCorp", "分厂：", "分厂"},
        {"edtXM", "司机：", "司机姓名", true, driverListSql()},
        {"edtSFZ", "司机身份证：", "司机身份证", true},
        {"edtJSZ", "司机驾驶证：", "司机驾驶证", true},
        {"edtDH", "司机电话：", "司机电话", true},
        {"edtCMBZ", "车马标志：", "车马标志", true},
        {"edtCPH", "车牌号：", "车牌号", true},
        {"edtYLPM", "原粮品名：", "原粮品名", true, " select 原粮品名 from foodKind"},
        {"edtSGXZ", "收购性质：", "收购性质", true, " select 收购性质 from BuyKind"},
        {"edtSF", "水分：", "水分", true},
        {"edtRZ", "容重：", "容重", true},
        {"edtDJ", "等级：", "等级", true},
        {"edtZZ", "杂质：", "杂质", true},
        {"edtXT", "型态：", "型态", true},
        {"edtDanJia", "单价：", "实际单价", true},
        {"edtMZ", "毛重：", "毛重"},
        {"edtPZ", "皮重：", "皮重"},
        {"edtJZ", "净重：", "净重"},
        {"edtLRY", "录入员：", "录入员"},
        {"edtPZY", "皮重员：", "皮重员"},
        {"edtMZY", "毛重员：", "毛重员"},
        {"edtLRSJ", "录入时间：", "凭证录入时间"},
        {"edtPZSJ", "皮重时间：", "皮重时间"},
        {"edtMZSJ", "毛重时间：", "毛重时间"},
        {"edtCJFC", "重检复称：", "是否重新毛重"},
        {"edtKJFC", "空检复称：", "是否重新皮重"},
        {"edtPZFD", "凭证复打：", "是否重打凭证"},
        {"edtJZXG", "质检修改：", "是否检质修改"},
        {"edtMZXG", "毛重修改：", "是否毛重修改"},
        {"edtPZXG", "皮重修改：", "是否皮重修改"},
    };
    // Inserting at index 8 puts the kind's own fields after 车牌号 (index 7) and before 原粮品名. For
    // example, outbound's four fields take indexes 8 to 11, and 原粮品名 moves from 8 to 12.
    fields.insert(fields.begin() + 8, own.begin(), own.end());
    return fields;
}

} // namespace

// Inbound is not built on driverFields: the seller (label 售粮人, column 姓名) takes the driver's
// place, and it adds the quality, price and settlement columns and 结算复打, which the driver kinds
// lack.
std::vector<DetailField> inboundDetailFields() {
    return {
        {"edtPZH", "凭证号：", "凭证号"},
        {"edtCorp", "分厂：", "分厂"},
        {"edtYLPM", "原粮品名：", "原粮品名", true, " select 原粮品名 from foodKind"},
        {"edtSGXZ", "收购性质：", "收购性质", true, " select 收购性质 from BuyKind"},
        {"edtZJDH", "检验单号：", "检验单号", true},
        {"edtXM", "售粮人：", "姓名", true},
        {"edtSFZ", "身份证：", "身份证", true},
        {"edtDZ", "地址：", "地址", true},
        {"edtXian", "县：", "县", true, " select distinct 县 from area"},
        {"edtXiang", "乡：", "乡", true},
        {"edtCMBZ", "车马标志：", "车马标志", true, " select 车马标志 from cartype"},
        {"edtCPHM", "车牌号：", "车牌号", true},
        {"edtSF", "水分：", "水分", true, " select 水分 from FoodWet order by 顺序 "},
        {"edtRZ", "容重：", "容重", true, " select 容重 from FoodVolume order by 顺序 "},
        {"edtDJ", "等级：", "等级"},
        {"edtZZ", "杂质：", "杂质", true},
        {"edtXT", "型态：", "型态", true, " select 型态 from stock"},
        {"edtSDJ", "散袋积：", "散袋积", true},
        {"edtDanJia", "实际单价：", "实际单价", true},
        {"edtHYY", "检验员：", "检验员", true},
        {"edtYP", "样品：", "样品", true},
        {"edtSM", "生霉：", "生霉", true},
        {"edtHH", "互混：", "互混", true},
        {"edtHLM", "黄粒米：", "黄粒米", true},
        {"edtZJM", "整精米：", "整精米", true},
        {"edtGWCM", "谷外糙米：", "谷外糙米", true},
        {"edtBWSL", "不完善粒：", "不完善粒", true},
        {"edtSSL", "损伤粒：", "损伤粒", true},
        {"edtCZKZ", "掺杂扣重：", "掺杂扣重", true},
        {"edtSJSF", "实际水分：", "实际水分"},
        {"edtBZSF", "标准水分：", "标准水分"},
        {"edtBZDJ", "标准单价：", "标准单价"},
        {"edtKLBZ", "扣量标准：", "扣量标准"},
        {"edtSFKJ", "水分扣价：", "水分扣价"},
        {"edtMZ", "毛重：", "毛重"},
        {"edtPZ", "皮重：", "皮重"},
        {"edtJZ", "净重：", "净重"},
        {"edtSKL", "水扣量：", "水扣量"},
        {"edtYFK", "应付款：", "应付款"},
        {"edtXCF", "卸车费：", "卸车费"},
        {"edtYFBT", "运费补贴：", "运费补贴"},
        {"edtKZSF", "扣整晒费：", "扣整晒费"},
        {"edtSFK", "实付款：", "实付款"},
        {"edtLRY", "录入员：", "录入员"},
        {"edtMZY", "毛重员：", "毛重员"},
        {"edtPZY", "皮重员：", "皮重员"},
        {"edtJSY", "结算员：", "结算员"},
        {"edtLRSJ", "录入时间：", "凭证录入时间"},
        {"edtMZSJ", "毛重时间：", "毛重时间"},
        {"edtPZSJ", "皮重时间：", "皮重时间"},
        {"edtJSSJ", "结算时间：", "结算时间"},
        {"edtCJFC", "重检复称：", "是否重新毛重"},
        {"edtKJFC", "空检复称：", "是否重新皮重"},
        {"edtPZFD", "凭证复打：", "是否重打凭证"},
        {"edtJZXG", "质检修改：", "是否检质修改"},
        {"edtJSFD", "结算复打：", "是否重打结算"},
        {"edtMZXG", "毛重修改：", "是否毛重修改"},
        {"edtPZXG", "皮重修改：", "是否皮重修改"},
    };
}

// Outbound adds the destination and receiver fields; 退库关联 shows column f5 and is read-only.
std::vector<DetailField> outboundDetailFields() {
    return driverFields({{"edtMDD", "目的地：", "目的地", true, " select distinct 目的地 from foodout "},
                         {"edtJHR", "接货人：", "接货人", true},
                         {"edtJHRDH", "接货人电话：", "接货人电话", true},
                         {"edtTKGL", "退库关联：", "f5"}});
}

// External purchase adds the origin and grain type, both editable; the origin list offers the
// distinct values already stored in foodotherin.
std::vector<DetailField> externalDetailFields() {
    return driverFields({{"edtLYD", "来源地：", "来源地", true, " select distinct 来源地 from foodotherin "},
                         {"edtYLLX", "类型：", "原粮类型", true}});
}

} // namespace hestova::workflows
