// The approval windows of the three voucher kinds.
#pragma once

#include "ApprovalWindowBase.h"

namespace hestova::workflows {

// Inbound approval window: the inbound profile, the only one whose kinds include the settlement
// reprint, bound to this window class and its captions.
class TfmApply_Accept final : public ApprovalWindowBase {
    Q_OBJECT
public:
    explicit TfmApply_Accept(QWidget* owner)
        : ApprovalWindowBase(inboundDetail(), {"TfmApply_Accept", "申请-批复", "修改申请", "修改历史"},
                             owner) {}
};

// Outbound approval window, over outboundDetail() and its request table syslog_apply_out.
class TfmOut_Apply_Accept final : public ApprovalWindowBase {
    Q_OBJECT
public:
    explicit TfmOut_Apply_Accept(QWidget* owner)
        : ApprovalWindowBase(outboundDetail(),
                             {"TfmOut_Apply_Accept", "出库申请-批复", "出库修改申请", "出库修改历史"},
                             owner) {}
};

// External-purchase approval window, over externalDetail() and its request table
// syslog_apply_other.
class TfmOther_Apply_Accept final : public ApprovalWindowBase {
    Q_OBJECT
public:
    explicit TfmOther_Apply_Accept(QWidget* owner)
        : ApprovalWindowBase(externalDetail(),
                             {"TfmOther_Apply_Accept", "外购申请-批复", "外购修改申请", "外购修改历史"},
                             owner) {}
};

} // namespace hestova::workflows
