/*
 * Detail window for driver vouchers: it attaches a DriverPick to the driver list control and the
 * row, and copies looked-up driver columns into the row.
 */
#include "DriverVoucherDetail.h"

#include "DriverPick.h"
#include "TDM.h"
#include "TextForms.h"

#include <QStringList>

namespace hestova::workflows {

DriverVoucherDetail::DriverVoucherDetail(const DetailProfile& profile, std::vector<const char*> copiedColumns,
                                         QWidget* owner)
    : VoucherDetailBase(profile, owner) {
    // DriverPick gets the edtXM list, the row and the columns a pick copies; it is created with
    // new and is not stored here.
    new DriverPick(list("edtXM"), row(), std::move(copiedColumns));
}

void DriverVoucherDetail::copyColumns(const QString& sql, const zv::odbc::Params& params,
                                      const std::vector<const char*>& columns) {
    // Nothing is copied without an active row or when the look-up finds no row. Only the first row
    // is used, its values taken in the order of `columns`, which also fill %1 in `sql`, joined by
    // commas.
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
