#pragma once

#include "TfmEntryWindow.h"

namespace hestova::workflows {

// The inbound quality entry "质检录入": a new foodin row with its quality values, grade, form and prices,
// stored at flow state 1 and sealed, its inspection voucher printed when parameter 10011 is on.
class TfmLuRu final : public TfmEntryWindow {
    Q_OBJECT

public:
    TfmLuRu(QWidget* owner, int rightLevel);

    static const EntryProfile& Profile();

    // A new voucher in the colour scheme of [设置] skin.
    void FormShow() override;
    void LoadDefaults() override;
    bool ValidateEntry() override;
    void FillFromIdCard() override;
    void LookupPrice();
    void ListPeopleByName();

    QPushButton* bbnToZJ;
    QPushButton* cxButton1;

public slots:
    void bbnToZJClick();
    void edtRZKeyUp(int key);
    void edtSFKeyUp(int key);
    void edtSFExit();
    void edtXMKeyUp(int key);
    void edtXMCloseUp(const QString& item);
    void edtXMDblClick();
    void edtXianEnter();
    void edtXiangEnter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void prepareVoucher(qint64 number) override;
    void defaultLookups() override;
    void prepareSave() override;
    void enableSaving(bool editing) override;

private:
    void connectEvents();
    // Passes a handler's exception to the standard error box.
    template <typename Handler>
    void handle(Handler&& handler);
    void fillTownships();
    void copyFromLastVoucher(const QString& idNumber, bool withArea);
};

} // namespace hestova::workflows
