#include "DriverVoucherDetail.h"

#include "TDM.h"
#include "TextForms.h"
#include "forms/dialogs.h"

#include <QComboBox>
#include <QStringList>

namespace hestova::workflows {

std::vector<DetailField> driverDetailFields(std::vector<DetailField> own) {
    std::vector<DetailField> fields{
        {"edtPZH", "凭证号：", "凭证号"},
        {"edtCorp", "分厂：", "分厂"},
        {"edtXM", "司机：", "司机姓名", true,
         " select concat(序号,'-',司机姓名) from 司机表 order by 司机姓名"},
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
    fields.insert(fields.begin() + 8, own.begin(), own.end());
    return fields;
}

DriverVoucherDetail::DriverVoucherDetail(const DetailProfile& profile, std::vector<DetailField> fields,
                                         std::vector<const char*> copiedColumns, QWidget* owner)
    : VoucherDetailBase(profile, driverDetailFields(std::move(fields)), owner),
      copiedColumns_(std::move(copiedColumns)) {
    connect(list("edtXM"), &QComboBox::textActivated, this,
            [this](const QString& item) { zv::forms::guard(this, [&] { edtXMPropertiesCloseUp(item); }); });
}

void DriverVoucherDetail::edtXMPropertiesCloseUp(const QString& item) {
    if (!item.contains('-'))
        return;
    copyColumns("select %1 from 司机表 where 序号=?", {qv(item.section('-', 0, 0))}, copiedColumns_);
}

void DriverVoucherDetail::copyColumns(const QString& sql, const zv::odbc::Params& params,
                                      const std::vector<const char*>& columns) {
    if (!row().active())
        return;
    QStringList names;
    for (const char* column : columns)
        names << QString::fromUtf8(column);
    const auto rows = DM->ado.query(sql.arg(names.join(',')).toStdString(), params);
    if (rows.rows.empty())
        return;
    for (std::size_t i = 0; i < columns.size(); ++i)
        setColumn(columns[i], rows.rows.front().at(i));
}

QString DriverVoucherDetail::deletionText() {
    return shown("司机姓名");
}

} // namespace hestova::workflows
