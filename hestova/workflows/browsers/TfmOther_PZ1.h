#pragma once

#include "VoucherBrowserBase.h"

namespace hestova::workflows {

// "外购凭证浏览": external-purchase vouchers; the driver's name matches anywhere in it.
class TfmOther_PZ1 final : public VoucherBrowserBase {
    Q_OBJECT

public:
    explicit TfmOther_PZ1(QWidget* owner) : VoucherBrowserBase(externalBrowser(), owner) {}
};

} // namespace hestova::workflows
