#pragma once

#include "VoucherBrowserBase.h"

namespace hestova::workflows {

// "出库凭证浏览": outbound vouchers; a voucher number also finds the return-to-stock row.
class TfmOut_PZ1 final : public VoucherBrowserBase {
    Q_OBJECT

public:
    explicit TfmOut_PZ1(QWidget* owner) : VoucherBrowserBase(outboundBrowser(), owner) {}
};

} // namespace hestova::workflows
