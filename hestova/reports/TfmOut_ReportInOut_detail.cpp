/*
 * Shows the outbound detail report, one row per voucher. The spec maps column f5 to the 退库关联
 * heading. The constructor adds a voucher-number box, ValidateFilters requires a variety, and
 * appendTextBoxes adds the voucher condition to the where clause.
 */
#include "TfmOut_ReportInOut_detail.h"

#include <QLineEdit>

namespace hestova::reports {

const ReportSpec& TfmOut_ReportInOut_detail::Spec() {
    static const ReportSpec spec{
        "TfmOut_ReportInOut_detail",
        "出库详细报表",
        "ck",
        "出库收支详细报表",
        "收支详细报表",
        "Out_ReportInOut_detail",
        false,
        outboundBoxes(true),
        {
            {"分厂", nullptr, nullptr},     {"凭证号", nullptr, nullptr},   {"f5", "退库关联", nullptr},
            {"司机姓名", nullptr, nullptr}, {"目的地", nullptr, nullptr},   {"原粮品名", "品名", nullptr},
            {"收购性质", "性质", nullptr},  {"水分", nullptr, nullptr},     {"净重", nullptr, "#,##0"},
            {"干粮净重", nullptr, "#,##0"}, {"容重", nullptr, nullptr},     {"型态", nullptr, nullptr},
            {"等级", nullptr, nullptr},     {"杂质", nullptr, nullptr},     {"毛重", "出车重", "#,##0"},
            {"皮重", "进车重", "#,##0"},    {"身份证", nullptr, nullptr},   {"应付款", nullptr, nullptr},
            {"卸车费", nullptr, nullptr},   {"运费补贴", nullptr, nullptr}, {"实际单价", "单价", nullptr},
            {"扣整晒费", nullptr, nullptr}, {"实付款", nullptr, nullptr},   {"皮重时间", nullptr, nullptr},
            {"毛重时间", nullptr, nullptr},
        },
    };
    return spec;
}

TfmOut_ReportInOut_detail::TfmOut_ReportInOut_detail(QWidget* owner)
    : DryGrainDetail(Spec(), outboundKind(), owner) {
    edtPZH = addVoucherNumberBox();
}

void TfmOut_ReportInOut_detail::ValidateFilters() {
    requireBox("edtYLPM", "请选择原粮品名！");
}

void TfmOut_ReportInOut_detail::appendTextBoxes(SqlText& where) const {
    if (edtPZH->text().trimmed().isEmpty())
        return;
    // The same number is bound twice so that it matches the voucher itself or any row whose f5
    // refers to it. For example, entering 1203 lists voucher 1203 and every return voucher with f5
    // = 1203.
    const zv::odbc::Value number = integerFilterValue(edtPZH->text(), "凭证号");
    where.append(" and (凭证号=? or f5=? )", {number, number});
}

} // namespace hestova::reports
