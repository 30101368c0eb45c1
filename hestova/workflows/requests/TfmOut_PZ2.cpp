/*
 * Runs the outbound voucher detail window. Its 退库 button returns the voucher to stock through the
 * window's own save. Its destination list fills the receiver columns from 目的地表 when an entry is
 * chosen.
 */
#include "TfmOut_PZ2.h"

#include "ReturnToStock.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"

#include <QAction>
#include <QComboBox>

namespace hestova::workflows {

TfmOut_PZ2::TfmOut_PZ2(QWidget* owner)
    : DriverVoucherDetail(outboundDetail(),
                          {"司机姓名", "司机身份证", "司机驾驶证", "司机电话", "车牌号", "车马标志"}, owner),
      returnSave_(returnToStockSave(DM->ado)) {
    actTK = addButton("actTK", "退库", [this] { actTKExecute(); });
    zv::forms::onChosen(list("edtMDD"), this, [this](const QString& item) {
        zv::forms::guard(this, [&] { edtMDDPropertiesCloseUp(item); });
    });
}

void TfmOut_PZ2::afterLoad(const DetailActions&) {
    // Enabled on every load whatever the actions allow; whether the return may go ahead is settled
    // in actTKExecute.
    actTK->setEnabled(true);
}

void TfmOut_PZ2::offerToFindOutSaves() {
    offerToFindOut(this, returnSave_);
}

void TfmOut_PZ2::edtMDDPropertiesCloseUp(const QString& item) {
    copyColumns("select %1 from 目的地表 where 目的地=?", {qv(item)}, {"目的地", "接货人", "接货人电话"});
}

void TfmOut_PZ2::actTKExecute() {
    const QString returned = "该凭证号已经完成退库！";
    // A shown f5 means the voucher was already returned; returnToStock checks this again under its
    // lock.
    if (!shown("f5").isEmpty()) {
        zv::forms::showMessage(this, returned);
        return;
    }
    if (!requestAsked("确信该凭证要退库？"))
        return;
    const ReturnResult result = returnToStock(returnSave_, DM->ado, voucher(), fmMain->UserName);
    switch (result.outcome) {
    case ReturnOutcome::AlreadyReturned:
        zv::forms::showMessage(this, returned);
        return;
    case ReturnOutcome::VoucherGone:
        zv::forms::showMessage(this, "该凭证已经不存在！");
        return;
    case ReturnOutcome::Returned:
        zv::forms::showMessage(this, "退库操作成功！");
        // The window closes only after a successful return.
        accept();
        return;
    }
}

} // namespace hestova::workflows
