#pragma once

#include "CheckedSave.h"
#include "EntryProfile.h"
#include "data/dataset.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace hestova::workflows {

// The entry window of a voucher kind: one new row of the kind's table, its fields bound to editors built
// from the profile, the ini defaults, the voucher number, the checks and the save (stored, stamped and
// sealed in one transaction, then printed). The inbound, outbound and external-purchase entry windows
// differ only by their profile and their lookups.
class TfmEntryWindow : public QDialog {
    Q_OBJECT

public:
    // The voucher in a query of the window's own.
    TfmEntryWindow(const EntryProfile& profile, QWidget* owner, int rightLevel);
    // The voucher in a shared query.
    TfmEntryWindow(const EntryProfile& profile, zv::data::Dataset& record, QWidget* owner, int rightLevel);
    ~TfmEntryWindow() override;

    // The user's right level on the window's module: 1 reads only, 2 and more may save.
    int RightLevel;
    // Parameter profile().printSwitch as read with the defaults: 1 prints after saving.
    int PrintSwitch = 0;

    // On the first show: a new voucher.
    virtual void FormShow() { NewVoucher(); }
    void NewVoucher();
    qint64 NextVoucherNo();
    virtual void LoadDefaults();
    void SaveDefaults();
    void FillLists();
    virtual bool ValidateEntry();
    // Stores the voucher; true when it was stored.
    bool SaveEntry();
    virtual void FillFromIdCard() = 0;

    void LookupGrade();
    void LookupForm();

    QPushButton* bbnOK;
    QPushButton* bbnOKNew;
    QPushButton* bbnCancel;
    QPushButton* bbnSetDefault;

    const EntryProfile& profile() const { return profile_; }
    zv::data::Dataset& record() { return record_; }
    QWidget* control(const char* name) const;
    QComboBox* list(const char* name) const;
    QLineEdit* edit(const char* name) const;
    QString text(const char* control) const;
    // The voucher number shown, as prepared.
    qint64 shownVoucherNumber() const { return shownNumber_; }

public slots:
    void bbnOKClick();
    void bbnOKNewClick();
    void bbnCancelClick();
    void bbnSetDefaultClick();
    // Closing offers to find out a save whose answer was lost.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

    // Sets a column of the record from text (the empty text is NULL for numbers) or a value.
    void setColumn(const char* column, const QString& text);
    void setColumn(const char* column, zv::data::Value value);
    // Text-digit keys of the main keyboard or the number pad.
    static bool isDigitKey(int key);
    // Widens a box for an ID number (18 characters) to show it whole.
    static void showWholeIdNumber(QLineEdit* box);
    // Room for an edit's frame and margins beside its text.
    static constexpr int kEditFrameWidth = 16;

    // Runs when a new voucher has its number and branch.
    virtual void prepareVoucher(qint64 number);
    // The lookups run with the defaults (before and after the print switch is read).
    virtual void defaultLookups();
    // Columns set just before the record is stored.
    virtual void prepareSave() {}
    // Enables the buttons that store or change defaults.
    virtual void enableSaving(bool editing);
    // "凭证号8已经保存", for a step after the save that failed.
    QString savedText();
    // Whether the save buttons may store (the right level allows editing).
    bool canSave() const { return RightLevel >= 2; }

    QGridLayout* fieldGrid() const { return grid_; }
    QHBoxLayout* buttonRow() const { return buttons_; }

private:
    TfmEntryWindow(const EntryProfile& profile, zv::data::Dataset* record, QWidget* owner, int rightLevel);
    void buildFields();
    void storeVoucher();
    static QStringList writtenColumns();
    std::optional<QString> findStored(const CheckedSave::Written& written, bool show);
    QStringList differences(const zv::odbc::ResultSet& stored) const;

    const EntryProfile& profile_;
    std::unique_ptr<zv::data::Dataset> ownRecord_;
    zv::data::Dataset& record_;
    QGridLayout* grid_;
    QHBoxLayout* buttons_;
    CheckedSave save_;
    qint64 shownNumber_ = 0;
    bool shown_ = false;
    bool fillingDefaults_ = false;
};

} // namespace hestova::workflows
