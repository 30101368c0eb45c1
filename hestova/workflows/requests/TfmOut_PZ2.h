#pragma once

#include "DriverVoucherDetail.h"

namespace hestova::workflows {

// "出库凭证浏览": the outbound voucher, its destination picked from the destination list, and the return
// to stock of a load that comes back.
class TfmOut_PZ2 final : public DriverVoucherDetail {
    Q_OBJECT

public:
    explicit TfmOut_PZ2(QWidget* owner);

    void edtMDDPropertiesCloseUp(const QString& item);
    void actTKExecute();

    QAction* actTK;

protected:
    void afterLoad(const DetailActions& actions) override;
    void offerToFindOutSaves() override;

private:
    CheckedSave returnSave_;
};

} // namespace hestova::workflows
