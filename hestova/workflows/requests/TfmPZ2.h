#pragma once

#include "VoucherDetailBase.h"

class QCheckBox;
class QLabel;

namespace hestova::workflows {

// "入库凭证浏览": the inbound voucher, with its price worked out again as the moisture changes, the
// settlement reprint (voucher or new invoice), reprints approved on the spot for the roles that run
// them, and the print log.
class TfmPZ2 final : public VoucherDetailBase {
    Q_OBJECT

public:
    explicit TfmPZ2(QWidget* owner);

    void RecomputePrice();
    void edtSFExit();
    void actReJSExecute();
    void actLog_PrintExecute();
    void ApproveOwnRequest(RequestKind kind);

    QAction* actReJS;
    QAction* actLog_Print;
    // "退票": never shown, so the settlement reprint always issues a new invoice.
    QCheckBox* cbTP;
    // Whose invoice of the voucher is being issued, while one is.
    QLabel* lblIssuing;

protected:
    QString selectStatement() const override;
    void afterLoad(const DetailActions& actions) override;
    QString deletionText() override;
    void beforeDirectReprint() override;
    void printVoucher(const FlowStage& stage) override;
    bool requestable() override;
};

} // namespace hestova::workflows
