#pragma once

#include "DriverEntryWindow.h"

namespace hestova::workflows {

// The external-purchase entry "外购录入": a new foodotherin row with the grain's quality and type, its
// source and the driver, stored at flow state 1 and sealed, its voucher printed when parameter 30011
// is on.
class TfmOther_LuRu final : public DriverEntryWindow {
    Q_OBJECT

public:
    TfmOther_LuRu(QWidget* owner, int rightLevel) : DriverEntryWindow(Profile(), owner, rightLevel) {}

    static const EntryProfile& Profile();
};

} // namespace hestova::workflows
