// The return to stock (退库) of an outbound load that comes back: a new outbound voucher of the
// voucher's own branch with the weights swapped, starting at flow state 1 and pointing to the returned
// voucher through f5, whose own f5 then holds its number.
#pragma once

#include "RequestEngine.h"

#include <optional>

namespace hestova::workflows {

enum class ReturnOutcome { Returned, AlreadyReturned, VoucherGone };

struct ReturnResult {
    ReturnOutcome outcome = ReturnOutcome::Returned;
    qint64 newNumber = 0;
};

// The save of the returns to stock of a window: one whose answer was lost is looked for by the 流水号
// of its copy together with what only it wrote there (the returned voucher, the clerk, the server's time).
CheckedSave returnToStockSave(zv::odbc::Connection& connection);

// Copies and marks in one transaction, only while the voucher's f5 is still empty. `save` is the
// window's: a return whose answer was lost is looked for before the voucher may be returned again.
ReturnResult returnToStock(CheckedSave& save, zv::odbc::Connection& connection, const VoucherRef& voucher,
                           const QString& user);

} // namespace hestova::workflows
