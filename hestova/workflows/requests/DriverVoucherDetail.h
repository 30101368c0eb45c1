#pragma once

#include "VoucherDetailBase.h"

namespace hestova::workflows {

// The detail window of a voucher with a driver (outbound, external purchase): a driver picked from the
// driver list is copied into the row (DriverPick); a deletion is logged with the driver's name.
class DriverVoucherDetail : public VoucherDetailBase {
    Q_OBJECT

public:
    // `copiedColumns` are the driver's columns a pick copies.
    DriverVoucherDetail(const DetailProfile& profile, std::vector<const char*> copiedColumns, QWidget* owner);

protected:
    QString deletionText() override;
    // Copies the columns of the first row of a look-up into the row.
    void copyColumns(const QString& sql, const zv::odbc::Params& params,
                     const std::vector<const char*>& columns);
};

} // namespace hestova::workflows
