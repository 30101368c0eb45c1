/*
 * The external-purchase tare window adds a net-weight field after the step's fields. showVoucher
 * keeps the voucher's gross weight and clears the earlier results. takeAccepted subtracts the
 * taken tare and refuses a net weight that is not positive, so the base goes on only with a
 * positive net.
 */
#include "TfmOther_RKKJ2.h"

#include "forms/dialogs.h"

#include <QLineEdit>

namespace hestova::workflows {

TfmOther_RKKJ2::TfmOther_RKKJ2(QWidget* opener, const VoucherKey& voucher, int openedFrom)
    : WeighingWindowBase(externalTareStep(), opener, voucher, openedFrom) {
    // The slot index equals the field count, so the net weight follows the last field of the step.
    addField({"edtJZ", "净重：", ""}, static_cast<int>(step().fields.size()));
}

void TfmOther_RKKJ2::showVoucher(zv::data::Dataset& row) {
    // An empty row gives a gross weight of 0, so any tare taken for it is refused.
    GrossWeight = row.isEmpty() ? 0 : row.fieldByName("毛重").asInteger();
    TareWeight = 0;
    NetWeight = 0;
    field("edtJZ")->clear();
}

bool TfmOther_RKKJ2::takeAccepted(long long tare) {
    TareWeight = tare;
    NetWeight = GrossWeight - tare;
    // For example, a gross of 30,000 kg and a tare of 30,000 kg give 0 and are refused.
    if (NetWeight <= 0) {
        field("edtJZ")->clear();
        zv::forms::showMessage(this,
                               "净重必须大于0：空检斤数不能达到毛重" + groupedText(GrossWeight) + "公斤！");
        return false;
    }
    field("edtJZ")->setText(groupedText(NetWeight));
    return true;
}

} // namespace hestova::workflows
