/*
 * Shows the external-purchase detail report, one row per voucher, using the same externalBoxes
 * filters as the summary. The constructor adds a voucher-number box and a driver box.
 * appendTextBoxes turns any text in them into extra conditions on the where clause built by
 * DryGrainDetail.
 */
#include "TfmOther_Report_detail.h"

#include <QLineEdit>

namespace hestova::reports {

const ReportSpec& TfmOther_Report_detail::Spec() {
    static const ReportSpec spec{
        "TfmOther_Report_detail",
        "外购详细报表",
        "wg",
        "外购收支详细报表",
        "外购收支详细报表",
        "Other_Report_detail",
        false,
        externalBoxes(),
        {
            {"分厂", nullptr, nullptr},         {"凭证号", nullptr, nullptr},
            {"收购性质", "性质", nullptr},      {"原粮品名", "品名", nullptr},
            {"原粮类型", nullptr, nullptr},     {"来源地", nullptr, nullptr},
            {"车牌号", nullptr, nullptr},       {"水分", nullptr, nullptr},
            {"净重", nullptr, "#,##0"},         {"干粮净重", nullptr, "#,##0"},
            {"毛重", nullptr, "#,##0"},         {"皮重", nullptr, "#,##0"},
            {"司机姓名", nullptr, nullptr},     {"司机身份证", nullptr, nullptr},
            {"司机驾驶证", nullptr, nullptr},   {"司机电话", nullptr, nullptr},
            {"凭证录入时间", nullptr, nullptr}, {"皮重时间", nullptr, nullptr},
            {"毛重时间", nullptr, nullptr},
        },
    };
    return spec;
}

TfmOther_Report_detail::TfmOther_Report_detail(QWidget* owner)
    : DryGrainDetail(Spec(), externalKind(), owner) {
    // Both boxes are kept in members because appendTextBoxes reads them on every search.
    edtPZH = addVoucherNumberBox();
    edtXM = addTextBox("edtXM", "司机");
}

// Values are bound as parameters, not spliced into the SQL. The voucher number must convert to an
// integer, and the driver filter matches any name containing the typed text.
void TfmOther_Report_detail::appendTextBoxes(SqlText& where) const {
    if (!edtPZH->text().trimmed().isEmpty())
        where.append(" and 凭证号=?", {integerFilterValue(edtPZH->text(), "凭证号")});
    if (!edtXM->text().isEmpty())
        where.append(" and 司机姓名 like ?", {containsPattern(edtXM->text())});
}

} // namespace hestova::reports
