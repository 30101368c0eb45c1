#pragma once

#include <QString>

namespace hestova::workflows {

// Where a voucher kind keeps its numbers: the table, and the ini key holding the number floor.
struct VoucherCounter {
    const char* table;      // foodin, foodout or foodotherin (a fixed name, never input)
    const char* iniSection; // 录入, 出库, 外购
    const char* iniKey;     // 入库凭证号, 出库凭证号, 外购凭证号
};

// The next voucher number of the session branch: one above the larger of the branch's highest number
// and the ini floor. A table maximum above the floor is written as the new floor (the number about to be
// issued is not).
qint64 NextVoucherNo(const VoucherCounter& counter);
// The next voucher number of any branch: the session branch's as above, another branch's one above
// its highest number (the ini floor belongs to the session branch).
qint64 NextVoucherNo(const VoucherCounter& counter, const QString& branch);

} // namespace hestova::workflows
