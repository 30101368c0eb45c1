#pragma once

#include "DriverEntryWindow.h"

namespace hestova::workflows {

// The outbound entry "出库录入": a new foodout row with the grain's quality, the driver and the
// destination with its receiver, stored at flow state 1 (not sealed), its voucher printed when
// parameter 20011 is on.
class TfmOut_LuRu final : public DriverEntryWindow {
    Q_OBJECT

public:
    TfmOut_LuRu(QWidget* owner, int rightLevel);

    static const EntryProfile& Profile();

public slots:
    // The destination's receiver and phone from 目的地表 (both empty for a destination not listed).
    void edtMDDCloseUp();

private:
    QString shownDestination_; // the destination whose receiver the voucher shows
};

} // namespace hestova::workflows
