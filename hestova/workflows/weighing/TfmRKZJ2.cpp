/*
 * Prints the gross voucher as fmWait's dual gross layout when edtSGXZ holds reserveNature and the
 * ini print switch is "1"; otherwise it uses the base print.
 */
#include "TfmRKZJ2.h"

#include "TfmWait.h"
#include "VoucherKinds.h"

#include <QLineEdit>

namespace hestova::workflows {

void TfmRKZJ2::printStep() {
    const bool reserve =
        field("edtSGXZ")->text() == QString::fromUtf8(reserveNature.data(), reserveNature.size());
    if (reserve && fmWait->IniReadString("登录", "报表打印", "0") == "1")
        fmWait->PrintGrossVoucherDual(voucherText());
    else
        WeighingWindowBase::printStep();
}

} // namespace hestova::workflows
