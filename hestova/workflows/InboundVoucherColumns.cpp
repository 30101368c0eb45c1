/*
 * Builds the select lists for inbound vouchers: one shared column list, then money columns chosen
 * by pricing mode. Those columns are renamed to plain names, so callers read the same names in
 * either mode.
 */
#include "InboundVoucherColumns.h"

namespace hestova::workflows {
namespace {

bool standardPrice(const QString& priceMode) {
    return priceMode == u"标准单价";
}

} // namespace

QString inboundVoucherColumns(const QString& priceMode) {
    const QString common =
        "流水号, 分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 衡量类型, 水分, 容重, 等级, 杂质, 型态, "
        "姓名, 身份证, 地址, 省, 市, 县, 乡, 车马标志, 车牌号, 散袋积, 毛重, 皮重, 掺杂扣重, 样品, 水扣重, "
        "杂扣重, 其它扣重, 取值方式, 取值单价, 实际单价, 结算方案, 运费补贴, 检验员, 录入员, 毛重员, 皮重员, "
        "结算员, 凭证录入时间, 毛重时间, 皮重时间, 结算时间, 是否重新毛重, 是否重新皮重, 是否重打凭证, "
        "是否重打结算, 是否检质修改, 是否毛重修改, 是否皮重修改, 流程号, 流程号2, 生霉, 损伤粒, 不完善粒, "
        "互混, 黄粒米, 整精米, 谷外糙米, 重检MAC, 空检MAC, 结算MAC, 时间戳, 发票号, 发票代码, 开票状态, f1, "
        "f2, f3, f4, f5, f6, f7, f8, f9, f10, flag1, flag2, flag3, 实际水分, 标准水分, 标准单价, 扣量标准, "
        "卸车费标准, flagn, 水分扣价, 净重, 净重-水扣量2 as 纯重, ";
    // Only the exact text 标准单价 selects the 2-suffixed payable and paid columns. Any other mode,
    // empty included, takes 应付款 and 实付款 as stored, with 扣整晒费1.
    if (standardPrice(priceMode))
        return common + "卸车费2 as 卸车费, 水扣量2 as 水扣量, 干粮净重, 扣整晒费2 as 扣整晒费, "
                        "应付款2 as 应付款, 实付款2 as 实付款 ";
    return common + "应付款, 卸车费2 as 卸车费, 水扣量2 as 水扣量, 干粮净重, 扣整晒费1 as 扣整晒费, 实付款 ";
}

QString inboundVoucherTotals(const QString& priceMode) {
    if (standardPrice(priceMode))
        return "sum(净重) as 净重, sum(应付款2) as 应付款,sum(卸车费2) as 卸车费,sum(扣整晒费2) as 扣整晒费,"
               "sum(实付款2) as 实付款";
    return "sum(净重) as 净重, sum(应付款) as 应付款,sum(卸车费2) as 卸车费,sum(扣整晒费1) as 扣整晒费,"
           "sum(实付款) as 实付款";
}

} // namespace hestova::workflows
