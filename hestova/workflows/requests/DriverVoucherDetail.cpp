#include "DriverVoucherDetail.h"

#include "TDM.h"
#include "TextForms.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"

#include <QComboBox>
#include <QStringList>

namespace hestova::workflows {

DriverVoucherDetail::DriverVoucherDetail(const DetailProfile& profile, std::vector<const char*> copiedColumns,
                                         QWidget* owner)
    : VoucherDetailBase(profile, owner), copiedColumns_(std::move(copiedColumns)) {
    zv::forms::onChosen(list("edtXM"), this, [this](const QString& item) {
        zv::forms::guard(this, [&] { edtXMPropertiesCloseUp(item); });
    });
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
