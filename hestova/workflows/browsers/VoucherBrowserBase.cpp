/*
 * Adds the browser's own widgets to the shared report window and runs its search through the
 * statements from BrowserConditions. A search reads the boxes, ticked marks and card number,
 * builds the list and totals statements, shows them and then saves the filters. The state it used
 * is kept in searched_, so the result line matches that search even if 凭证类型 changes afterwards.
 */
#include "VoucherBrowserBase.h"

#include "DateBox.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/number_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

namespace hestova::workflows {
VoucherBrowserBase::VoucherBrowserBase(const BrowserProfile& profile, QWidget* owner)
    : ReportWindow(profile.spec, owner), profile_(profile),
      searched_(*voucherState(profile.flow, reports::kAll)) {
    edtStart->setObjectName("edtStartDate");
    edtEnd->setObjectName("edtEndDate");
    // Sets the default start of the range; presetDates sets only the end, to the current date and
    // time.
    edtStart->setDate(QDate(2011, 1, 1));
    edtStartTime->setTime(QTime(8, 0));
    for (QTimeEdit* time : {edtStartTime, edtEndTime})
        time->setDisplayFormat("h AP");
    lbl_stat->setObjectName("lbl");
    lbl_stat->setText("查询结果：");

    edtPZLX = box("edtPZLX");
    edtPZLX->setEditable(false);
    lblTime = new QLabel("录入", this);
    lblTime->setObjectName("lblTime");
    dateBar()->insertWidget(0, lblTime);
    connect(edtPZLX, &QComboBox::currentTextChanged, this, &VoucherBrowserBase::actPZLXchangeExecute);

    edtPZH = new QLineEdit(this);
    edtPZH->setObjectName("edtPZH");
    addFilterBox("凭证号", edtPZH);
    zv::forms::makeNumberBox(edtPZH, zv::forms::NumberKind::Integer, "凭证号");
    if (!profile.nameIsList) {
        auto* name = new QLineEdit(this);
        name->setObjectName("edtXM");
        addFilterBox("售 粮 人", name);
    }
    // The check boxes are created and pushed into marks in requestMarks order, which
    // readBrowserFilters depends on.
    for (const RequestMark& mark : requestMarks(profile.flow)) {
        auto* check = new QCheckBox(mark.caption, this);
        check->setObjectName(mark.box);
        addFilterWidget({}, check);
        marks.push_back(check);
    }
    actOutExcel->setText("导出Excel");
    bbnExcel->setText(actOutExcel->text());
}

void VoucherBrowserBase::actPZLXchangeExecute() {
    std::optional<VoucherState> state = voucherState(profile_.flow, edtPZLX->currentText());
    if (!state) {
        edtPZLX->setCurrentText(reports::kAll);
        state = voucherState(profile_.flow, reports::kAll);
    }
    lblTime->setText(state->timeCaption);
}

void VoucherBrowserBase::presetDates() {
    edtEnd->setDate(QDate::currentDate());
    edtEndTime->setTime(QTime::currentTime());
}

void VoucherBrowserBase::opened() {
    // Only the inbound profile reads the card, and when the reader holds a number the search runs
    // as soon as the window opens.
    if (profile_.readsIdCard && !fmWait->ReadIdCardNumber().isEmpty())
        actFindExecute();
}

BrowserFilters VoucherBrowserBase::readBrowserFilters() {
    BrowserFilters filters{readFilters(), {}, {}};
    const std::vector<RequestMark> kinds = requestMarks(profile_.flow);
    // Index i names the same mark in both marks and kinds because both come from requestMarks of
    // the same flow.
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i]->isChecked())
            filters.marks.append(kinds[i].column);
    if (profile_.readsIdCard)
        filters.idNumber = fmWait->ReadIdCardNumber();
    return filters;
}

void VoucherBrowserBase::search() {
    // browserStatements throws FilterError for a bad number or state before searched_, the list or
    // the saved filters change. A refused search therefore leaves the previous result and the ini
    // untouched.
    const BrowserStatements statements = browserStatements(profile_, readBrowserFilters(), fmMain->PriceMode);
    searched_ = statements.state;
    showResult(statements.list, statements.totals);
    SaveFilters();
}

QString VoucherBrowserBase::statusLine(int rows, zv::data::Dataset& totals) const {
    return browserResultLine(profile_, searched_, rows, totals);
}

void VoucherBrowserBase::drillDown() {
    openWindowClass(profile_.detail.windowClass, profile_.detail.caption, this,
                    {{"VoucherNo", QString::fromStdString(currentValue("凭证号").toText())},
                     {"Branch", QString::fromStdString(currentValue("分厂").toText())}});
}

} // namespace hestova::workflows
