#pragma once

#include "ReportConditions.h"
#include "SmsSending.h"
#include "data/dataset.h"
#include "decimal/decimal.h"

#include <QDate>
#include <QDialog>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QBoxLayout;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace hestova::reports {

class DateBox;

struct DayReportSpec {
    const char* windowClass;
    const char* caption;
    const char* helpArea;    // F1 opens "/" + area + "/" + caption
    const char* findCaption; // the summary button
    const char* sheetName;   // the print templates' name in the message for a missing one
    SmsResultBoxes smsBoxes;
};

// The filters of a run, kept with its result for printing and sending.
struct DayRun {
    QDate start;
    QDate end;
    QString variety;
    QString nature;
};

// Figures as the day reports show them: weights in kilograms "##,##0" or tonnes "##,##0.000"
// (without the unit), money "￥##,##0.00", moisture "##,##0.000"; NULL counts as 0.
QString weightFigure(const zv::odbc::Value& kilograms, bool tonnes);
QString moneyFigure(const zv::odbc::Value& amount);
QString moistureFigure(const zv::odbc::Value& moisture);

// The day report pattern: variety, nature and a range of days; a summary that becomes one line in
// the memo, is printed through a one-row report and sent by SMS to the managers' numbers.
class DayReportWindow : public QDialog {
    Q_OBJECT

public:
    DayReportWindow(const DayReportSpec& spec, QWidget* owner);

    DateBox* edtStart;
    DateBox* edtEnd;
    QComboBox* edtYLPM;
    QComboBox* edtSGXZ;
    QTabWidget* pcResult;
    QPlainTextEdit* Memo1;
    QAction* actFind;
    QAction* actPrint;
    QAction* actMSG;
    QPushButton* cxButton1;
    QPushButton* cxButton3;
    QPushButton* bbnExcel;
    zv::data::Dataset qr;

    // The memo's lines, each ended by a line break: what the SMS sends.
    QString messageText() const;

public slots:
    void FormShow();
    void actFindExecute();
    void actPrintExecute();
    void actMSGExecute();

protected:
    // The summary of the chosen filters; refusals throw FilterError.
    virtual void find() = 0;
    // The print of the last run (there is one: the memo is not empty).
    virtual void print() = 0;
    virtual void LoadFilters() {}

    // Where a subclass adds its own filters and buttons.
    QBoxLayout* filterRow() const { return filterRow_; }
    QBoxLayout* buttonRow() const { return buttonRow_; }

    // Empties the memo and the print values.
    void clearResult();
    // " where <time column> between the days and 原粮品名=? and 收购性质=?", after refusing "所有",
    // "所有分组" or an empty text in 品名 or 性质; the run's filters are kept.
    SqlText conditions(const QString& timeColumn);
    // The label followed by the last truck's time of the view under the conditions ("yyyy-MM-dd
    // hh:mm:ss", "" without trucks); kept with the date piece as the print values mlasttime and mTime.
    QString lastTruckText(const QString& label, const QString& view, const QString& timeColumn,
                          const SqlText& where);
    // "日期：从 <start> 到 <end>", or "日期：<day>" for one day.
    QString datePiece() const;
    // The line's head: heading, date piece, variety and nature.
    QString lineHead(const QString& heading) const;
    // Runs a search as a handler; a refused filter shows its message.
    void runSearch(const std::function<void()>& search);
    // The run's line in the memo and the actions enabled; or "无数据！" and the actions disabled.
    void showLine(const QString& line);
    void showNoData();
    // Prints the template with the title (mCorp) and the run's print values.
    void printSheet(const QString& fileName, const QString& title);

    const DayRun& run() const { return run_; }
    void setPrintValue(const QString& object, const QString& value);
    const DayReportSpec& spec() const { return spec_; }

    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void enableActions(bool enabled);

    const DayReportSpec& spec_;
    QBoxLayout* filterRow_ = nullptr;
    QBoxLayout* buttonRow_ = nullptr;
    DayRun run_;
    std::vector<std::pair<QString, QString>> printValues_;
    bool opened_ = false;
};

} // namespace hestova::reports
