#pragma once

#include "BrowserConditions.h"
#include "BrowserProfile.h"
#include "ReportWindow.h"

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace hestova::workflows {

// A voucher browser: finds the vouchers of one kind by state, time range, attributes and request
// marks, shows their count (and totals once weighed), exports the list and opens a voucher in its
// detail window. Opened modally from the ribbon.
class VoucherBrowserBase : public reports::ReportWindow {
    Q_OBJECT

public:
    VoucherBrowserBase(const BrowserProfile& profile, QWidget* owner);

    const BrowserProfile& profile() const { return profile_; }
    // The list of the last search.
    zv::data::Dataset& qrPZ() const { return result(); }

    QComboBox* edtPZLX;
    QLineEdit* edtPZH;
    QLabel* lblTime;
    std::vector<QCheckBox*> marks; // in the order of requestMarks

public slots:
    // Names the time column of the chosen state; a text outside the list reads as "所有".
    void actPZLXchangeExecute();

protected:
    void search() override;
    void drillDown() override;
    QString statusLine(int rows, zv::data::Dataset& totals) const override;
    void presetDates() override;
    void opened() override;

private:
    BrowserFilters readBrowserFilters();

    const BrowserProfile& profile_;
    VoucherState searched_;
};

} // namespace hestova::workflows
