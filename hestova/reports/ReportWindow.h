#pragma once

#include "ReportConditions.h"
#include "data/dataset.h"

#include <QDialog>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimeEdit;

namespace hestova::reports {

class DateBox;

// A filter box: an editable drop-down list.
struct FilterBoxSpec {
    const char* name;        // object name, e.g. "edtYLPM"
    const char* label;       // caption beside it
    const char* column;      // the view column it filters, "" for none
    const char* iniKey;      // remembered under this key of the window's ini section; nullptr: not remembered
    const char* defaultText; // when the ini holds no such key
    const char* fillSql;     // items after "所有" (and "所有分组"): the statement's first column
    const char* items;       // fixed items separated by '|' when there is no statement
    bool numeric = false;    // a number unless "所有" or "所有分组"
    bool partOfName = false; // a detail report matches part of the column's text
};

// A grid column, declared by field name; a field that the result lacks hides the column.
struct GridColumnSpec {
    const char* field;
    const char* caption; // nullptr: the field name
    const char* format;  // display pattern (FormatFloat), nullptr: the field's text form
};

struct ReportSpec {
    const char* windowClass;
    const char* caption;
    const char* helpArea;    // F1 opens "/" + area + "/" + caption
    const char* iniSection;  // remembered filters
    const char* sheetName;   // Excel export
    const char* rightModule; // level 1 or less hides the export; nullptr: always offered
    bool groupItems;         // the lists offer "所有分组" too
    std::vector<FilterBoxSpec> boxes;
    std::vector<GridColumnSpec> columns;
    bool withTimes = false; // time-of-day boxes beside the dates
};

// The statistics window pattern: filter boxes with "所有" and "所有分组", a date range, a search
// building a result and a totals statement, a status line, the statement in a hidden memo, export
// of the grid, drill-down on a row. Subclasses build their statements and status line.
class ReportWindow : public QDialog {
    Q_OBJECT

public:
    ReportWindow(const ReportSpec& spec, zv::data::Dataset& result, QWidget* owner);
    // A window with a result dataset of its own on the data module's connection.
    ReportWindow(const ReportSpec& spec, QWidget* owner);
    ~ReportWindow() override;

    QComboBox* box(const QString& name) const;
    QComboBox* boxForColumn(const QString& column) const;
    QString boxText(const QString& name) const;
    void setBoxText(const QString& name, const QString& text);

    // The rows the grid shows.
    zv::data::Dataset& result() const { return *result_; }

    // The statements of the last search.
    const SqlText& resultStatement() const { return resultStatement_; }
    const SqlText& totalsStatement() const { return totalsStatement_; }

    void FillLists();
    void LoadFilters();
    void SaveFilters();

    DateBox* edtStart;
    DateBox* edtEnd;
    QTimeEdit* edtStartTime = nullptr; // present when ReportSpec::withTimes is set
    QTimeEdit* edtEndTime = nullptr;
    QTableView* dbgrid1;
    QLabel* lbl_stat;
    QPlainTextEdit* Memo1;
    QLabel* Label12;
    QPushButton* bbnFind;
    QPushButton* bbnExcel;
    QAction* actFind;
    QAction* actOutExcel;

public slots:
    void actFormShowExecute();
    void actFindExecute();
    void actOutExcelExecute();
    void dbgrid1DblClick();
    void Label12DblClick();

protected:
    // The search and the drill-down on the current row (there is one when it is called).
    virtual void search() = 0;
    virtual void drillDown() = 0;
    // The status line after a search with `rows` result rows; `totals` is open on the totals statement.
    virtual QString statusLine(int rows, zv::data::Dataset& totals) const = 0;
    // True while the boxes hold what an opener preset: opening keeps them.
    virtual bool keepsPresetBoxes() const { return false; }
    // The dates an opening without preset boxes starts from: today to today.
    virtual void presetDates();
    // Done last when the window opens, once the boxes hold their texts.
    virtual void opened() {}

    // "干粮系数设置有问题，不能小于10！" unless parameter 1020 reads as a number of 10 or more.
    bool dryGrainParameterValid();
    // Trims the box's text; FilterError with the message when nothing is left.
    void requireBox(const QString& name, const QString& message);
    // The conditions of the boxes that filter a column, in their order. A summary's box groups by
    // its column unless it reads "所有"; a detail report's box is a plain condition.
    Grouping appendSummaryBoxes(SqlText& where, const FilterTexts& filters) const;
    void appendDetailBoxes(SqlText& where, const FilterTexts& filters) const;
    // Opens the voucher detail window of the current row's 凭证号 and 分厂.
    void openVoucherDetail(const QString& windowClass, const QString& caption);
    // The date boxes; an empty start reads as 2012-01-01, an empty end as today (written back).
    QDate startDate();
    QDate endDate();
    // Every filter box's and free-text box's text, and the date range as startDate and endDate read it.
    FilterTexts readFilters();
    // Runs both statements, then the memo, grid, status line and export action follow.
    void showResult(const SqlText& result, const SqlText& totals);
    // The current result row's value of a column; NULL when the result has no such column.
    zv::odbc::Value currentValue(const QString& column) const;

    const ReportSpec& spec() const { return spec_; }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Another filter widget after the boxes; an empty label adds no caption.
    void addFilterWidget(const QString& label, QWidget* widget);
    // A free-text filter box after the boxes; readFilters reads it.
    void addFilterBox(const QString& label, QLineEdit* edit);
    // The row of the date boxes.
    QHBoxLayout* dateBar() const { return dateBar_; }

private:
    void buildLayout();
    QGridLayout* filters_ = nullptr;
    QHBoxLayout* dateBar_ = nullptr;
    int filterCount_ = 0;

    const ReportSpec& spec_;
    std::unique_ptr<zv::data::Dataset> ownResult_;
    zv::data::Dataset* result_;
    std::vector<QComboBox*> boxes_;
    std::vector<QLineEdit*> textBoxes_;
    SqlText resultStatement_;
    SqlText totalsStatement_;
    bool opened_ = false;
};

} // namespace hestova::reports
