#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <QString>

class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace hestova::basedata {

// Which change log a log window lists.
struct PriceLogSpec {
    QString windowClass;
    QString caption;
    QString function;    // 功能描述 of the entries
    QString exportTitle; // sheet and file name of the export
};

// The change log of one price table for a date range (the end day whole), newest first, with the
// full text of the current entry and the export to Excel.
class PriceLogWindow : public QDialog {
    Q_OBJECT

public:
    PriceLogWindow(QWidget* owner, const PriceLogSpec& spec);

    zv::data::Dataset& qrLog() { return qrLog_; }

    QDateEdit* edtStart;
    QDateEdit* edtEnd;
    QPushButton* cxButton1;
    QPushButton* bbnOut;
    QTableView* DBGrid1;
    QPlainTextEdit* cxDBMemo1;

public slots:
    void FormShow();
    void cxButton1Click();
    void bbnOutClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PriceLogSpec spec_;
    zv::data::Dataset qrLog_;
};

} // namespace hestova::basedata

class TfmLog_SF_Danjia : public hestova::basedata::PriceLogWindow {
    Q_OBJECT

public:
    explicit TfmLog_SF_Danjia(QWidget* owner = nullptr);
};

class TfmLog_SFRZ_Danjia : public hestova::basedata::PriceLogWindow {
    Q_OBJECT

public:
    explicit TfmLog_SFRZ_Danjia(QWidget* owner = nullptr);
};
