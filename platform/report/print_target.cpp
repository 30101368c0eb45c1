#include "report/print_target.h"

#include <QtGlobal>

namespace zv::report {
namespace {

// Holds one target for the whole process in a function-local static, read from ZV_PRINT_PDF_DIR on
// the first call.
PrintTarget& current() {
    static PrintTarget target{{}, qEnvironmentVariable("ZV_PRINT_PDF_DIR")};
    return target;
}

} // namespace

PrintTarget printTarget() {
    return current();
}

void setPrintTarget(PrintTarget target) {
    current() = std::move(target);
}

} // namespace zv::report
