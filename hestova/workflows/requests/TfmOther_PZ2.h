/*
 * Declares the external-purchase voucher window as a driver voucher detail over the external
 * detail profile.
 */
#pragma once

#include "DriverVoucherDetail.h"

namespace hestova::workflows {

// "外购凭证浏览": the external-purchase voucher.
class TfmOther_PZ2 final : public DriverVoucherDetail {
    Q_OBJECT

public:
    explicit TfmOther_PZ2(QWidget* owner)
        : DriverVoucherDetail(externalDetail(), {"司机姓名", "司机身份证", "司机驾驶证", "司机电话"}, owner) {
    }
};

} // namespace hestova::workflows
