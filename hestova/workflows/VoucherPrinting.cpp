#include "VoucherPrinting.h"

namespace hestova::workflows {
namespace {

VoucherPrinter& printer() {
    static VoucherPrinter installed;
    return installed;
}

} // namespace

void printStepVoucher(qint64 number, const QString& branch, int kind) {
    // The printing service of the service object is not part of this build yet.
    if (printer())
        printer()(number, branch, kind);
}

VoucherPrinter setVoucherPrinter(VoucherPrinter replacement) {
    return std::exchange(printer(), std::move(replacement));
}

} // namespace hestova::workflows
