/*
 * Issues the next voucher number from the table's highest number for a branch. For the session
 * branch, that number is raised to a floor kept in the ini file, so it never drops below the floor
 * even when the table's maximum is lower.
 */
#include "VoucherNumbering.h"

#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"

namespace hestova::workflows {
namespace {

// Blank or non-integer text counts as 0, so a branch with no vouchers starts at 1.
qint64 integerOr0(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

qint64 NextVoucherNo(const VoucherCounter& counter) {
    return NextVoucherNo(counter, fmMain->Branch);
}

qint64 NextVoucherNo(const VoucherCounter& counter, const QString& branch) {
    const qint64 highest = integerOr0(fmWait->QueryValue(
        QString("select max(凭证号) as newVouchID from %1 where 分厂=?").arg(counter.table), {qv(branch)}));
    // Other branches ignore the ini floor and never write it.
    if (branch != fmMain->Branch)
        return highest + 1;
    qint64 floor = integerOr0(fmWait->IniReadString(counter.iniSection, counter.iniKey, "0"));
    // Example: floor 120 and highest 125 writes 125 and returns 126; floor 130 and highest 125
    // returns 131 and leaves the ini untouched.
    if (floor < highest) {
        fmWait->IniWriteString(counter.iniSection, counter.iniKey, QString::number(highest));
        floor = highest;
    }
    return floor + 1;
}

} // namespace hestova::workflows
