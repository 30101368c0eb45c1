#pragma once

#include "WeighingStep.h"
#include "data/dataset.h"
#include "odbc/connection.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;

namespace zv {
class TFWork;
class TMSComm;
} // namespace zv

namespace hestova {
class CameraView;
class ScaleFeed;
class TNeoNumLED;
} // namespace hestova

namespace hestova::workflows {

// A whole number as the weighing windows show weights: "#,##0".
QString groupedText(long long value);

// The columns and values of a store's update, bound as parameters.
struct StoreColumns {
    QStringList assignments;
    zv::odbc::Params params;

    void set(const QString& column, zv::odbc::Value value);
    void setExpression(const QString& assignment) { assignments << assignment; }
};

// The weighing window of a step: one voucher (given by its opener, or found by the window's own
// search), the live weight on the LED, the two cameras, "确认采集" (the weight, the stamped snapshots,
// the vehicle kind's minimum) and the store, conditional on the voucher still waiting for the step,
// sealed and printed as the step says. The window has no close box: it closes through its buttons.
class WeighingWindowBase : public QDialog {
    Q_OBJECT

public:
    WeighingWindowBase(const WeighingStep& step, QWidget* opener, VoucherKey voucher, int openedFrom);
    ~WeighingWindowBase() override;

    // 1 opened by the entry window, 2 by the list window.
    const int OpenedFrom;
    // The step's print switch as an integer (0 when it is none): 1 prints after the store.
    int PrintSwitch = 0;

    // Loads the voucher's row and shows it; the confirm actions start disabled.
    void ShowRecord();
    // "确认采集".
    void bbnSnapClick();
    // Stores the weight of the last passing take; true when the voucher was stored.
    bool SaveWeight();
    void actPostBackExecute();
    void actContinueExecute();
    void actFindExecute();
    void bbnControlClick();

    const WeighingStep& step() const { return step_; }
    const VoucherKey& voucher() const { return voucher_; }
    // The weight the last passing take accepted; nullopt until one passed (and again after a store
    // or an edit of the weight).
    std::optional<long long> acceptedWeight() const { return accepted_; }
    bool weighbridgeOn() const;
    QLineEdit* field(const char* control) const;

    QLineEdit* weightEdit;
    TNeoNumLED* led;
    zv::TMSComm* MSComm1;
    zv::TFWork* FWork1;
    QLabel* cxImage1;
    QLabel* cxImage2;
    QPushButton* bbnControl;
    QPushButton* bbnSnap;
    QPushButton* bbnOK;
    QPushButton* bbnOKNew;
    QPushButton* cxButton2;
    QPushButton* cxButton1;
    QComboBox* edtCondition;
    QLineEdit* edtValue;
    QAction* actPostBack;
    QAction* actContinue;

    // No close box and no Escape: only the window's buttons close it.
    void reject() override {}
    void done(int result) override;

protected:
    // What a step adds to the shared parts.
    virtual void showVoucher(zv::data::Dataset&) {}
    // Work after a take's weight passed the minimum; false refuses the take.
    virtual bool takeAccepted(long long) { return true; }
    virtual void addStoreColumns(StoreColumns&) {}
    virtual void printStep();
    // The confirm actions, and what a step enables with them.
    virtual void enableConfirms(bool enabled);
    // A take is no longer what the window shows (its weight or an input changed).
    void dropTake();

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

    zv::data::Dataset& record() { return record_; }
    QGridLayout* voucherGrid() const { return voucherGrid_; }
    QHBoxLayout* buttonRow() const { return buttons_; }
    QLineEdit* addField(const ShownField& shown, int slot);
    // Shows a voucher field of the row (empty when there is no row).
    void showField(const ShownField& shown);
    QString voucherText() const { return QString::number(voucher_.number); }
    // "凭证<n>已经不在<caption>的等待列表中！": the voucher no longer waits for this step.
    QString movedOnMessage() const;

private:
    void buildWindow();
    void FormShow();
    void FormClose();
    void takeWeight();
    std::optional<long long> readWeight();
    bool takeSnapshots(long long weight);
    bool passesMinimum(long long weight);
    bool storeStep();
    void refreshList();

    const WeighingStep& step_;
    VoucherKey voucher_;
    zv::data::Dataset record_;
    std::unique_ptr<CameraView> camera_;
    ScaleFeed* scale_ = nullptr; // owned by the window
    QGridLayout* voucherGrid_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    std::optional<long long> accepted_;
    bool shown_ = false;
    bool closing_ = false;
    // The camera failed: activation leaves it alone until the camera button tries it again.
    bool cameraFailed_ = false;
};

} // namespace hestova::workflows
