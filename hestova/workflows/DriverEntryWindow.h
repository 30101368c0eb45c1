#pragma once

#include "DriverPick.h"
#include "TfmEntryWindow.h"
#include "forms/dialogs.h"

namespace hestova::workflows {

// The fields of an entry with a driver, in the order their lists are filled: the voucher, the variety,
// the kind's grain fields (`grain`), the quality values, the kind's own party and vehicle fields
// (`party`), the driver, the storehouse and the price.
std::vector<EntryField> driverEntryFields(std::vector<EntryField> grain, std::vector<EntryField> party,
                                          const char* licenceLabel, const char* priceLabel);

// The entry windows of the trucks that bring a driver (outbound and external purchase): the voucher in
// the window's own query, the driver picked from 司机表 (DriverPick) or read from the ID card, the
// grade (and form) looked up as the quality values are typed, and "清空当前数据". A user who may only
// read fills a voucher but cannot save or clear it; storing the defaults stays open to every user.
class DriverEntryWindow : public TfmEntryWindow {
    Q_OBJECT

public:
    DriverEntryWindow(const EntryProfile& profile, QWidget* owner, int rightLevel);

    QPushButton* bbnClear;

    void FillFromIdCard() override;

public slots:
    void bbnClearClick();
    void edtRZKeyUp(int key);
    void edtSFKeyUp(int key);
    void edtXMDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enableSaving(bool editing) override;
    // Passes a handler's exception to the standard error box.
    template <typename Handler>
    void handle(Handler&& handler) {
        zv::forms::guard(this, std::forward<Handler>(handler));
    }

private:
    void connectEvents();

    DriverPick* driver_;
};

} // namespace hestova::workflows
