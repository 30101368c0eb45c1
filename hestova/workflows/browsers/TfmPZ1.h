#pragma once

#include "VoucherBrowserBase.h"

namespace hestova::workflows {

// "入库凭证浏览": inbound vouchers; while it is shown it is the global instance fmPZ1, which the
// detail window searches again after deleting a voucher.
class TfmPZ1 final : public VoucherBrowserBase {
    Q_OBJECT

public:
    explicit TfmPZ1(QWidget* owner) : VoucherBrowserBase(inboundBrowser(), owner) {}
};

} // namespace hestova::workflows
