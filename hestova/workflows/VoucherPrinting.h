#pragma once

#include <QString>
#include <functional>

namespace hestova::workflows {

// Prints the step voucher of a stored voucher: number, branch, step kind.
using VoucherPrinter = std::function<void(qint64 number, const QString& branch, int kind)>;

void printStepVoucher(qint64 number, const QString& branch, int kind);
// Replaces the printer (an empty function restores the program's own); returns the one it replaces.
VoucherPrinter setVoucherPrinter(VoucherPrinter printer);

} // namespace hestova::workflows
