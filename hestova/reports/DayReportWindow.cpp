/*
 * Base dialog of the day reports. It builds the variety and nature boxes, two date boxes, three
 * buttons that each drive a QAction, and a read-only memo on a tab. The combo boxes are filled on
 * the first show, before the subclass's LoadFilters. The find button runs the subclass's find
 * through runSearch; find uses conditions to build its WHERE part and record the run, then leaves
 * its result through showLine or showNoData and setPrintValue. Print and SMS work from that memo
 * text and those print values. Free helpers format weights, money and moisture for the reports.
 */
#include "DayReportWindow.h"

#include "DateBox.h"
#include "HelpActions.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "text/format_float.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hestova::reports {
namespace {

zv::Decimal decimalOf(const zv::odbc::Value& value) {
    // NULL and non-decimal values count as a zero Decimal.
    return value.toDecimal().value_or(zv::Decimal());
}

QString formatted(const char* pattern, const zv::Decimal& value) {
    return QString::fromStdString(zv::formatFloat(pattern, value));
}

// A box whose text names one variety or nature; "所有", "所有分组" and "" are refused.
QString specificText(const QComboBox* box, const char* refusal) {
    const QString text = box->currentText();
    // Empty text, or text that boxMode does not class as a single value, is refused with the given
    // message.
    if (text.isEmpty() || boxMode(text) != BoxMode::Value)
        throw FilterError(refusal);
    return text;
}

} // namespace

QString weightFigure(const zv::odbc::Value& kilograms, bool tonnes) {
    if (tonnes)
        return formatted("##,##0.000", decimalOf(kilograms) * *zv::Decimal::parse("0.001"));
    return formatted("##,##0", decimalOf(kilograms));
}

QString moneyFigure(const zv::odbc::Value& amount) {
    return "￥" + formatted("##,##0.00", decimalOf(amount));
}

QString moistureFigure(const zv::odbc::Value& moisture) {
    return formatted("##,##0.000", decimalOf(moisture));
}

DayReportWindow::DayReportWindow(const DayReportSpec& spec, QWidget* owner)
    : QDialog(owner), qr(DM->ado), spec_(spec) {
    setObjectName(spec.windowClass);
    setWindowTitle(spec.caption);
    buildLayout();
    addChmHelpAction(this, spec.helpArea); // the day reports have no video tutorial: F2 does nothing
}

void DayReportWindow::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    filterRow_ = new QHBoxLayout;
    layout->addLayout(filterRow_);
    // The boxes are editable but never insert what is typed into their lists. Each label is the
    // buddy of its box.
    const auto addBox = [this](const char* name, const char* label) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(120);
        auto* caption = new QLabel(QString(label) + "：", this);
        caption->setBuddy(box);
        filterRow_->addWidget(caption);
        filterRow_->addWidget(box);
        return box;
    };
    edtYLPM = addBox("edtYLPM", "品名");
    edtSGXZ = addBox("edtSGXZ", "性质");
    edtStart = new DateBox(this);
    edtStart->setObjectName("edtStart");
    edtEnd = new DateBox(this);
    edtEnd->setObjectName("edtEnd");
    filterRow_->addWidget(new QLabel("开始时间：", this));
    filterRow_->addWidget(edtStart);
    filterRow_->addWidget(new QLabel("结束时间：", this));
    filterRow_->addWidget(edtEnd);
    filterRow_->addStretch();

    buttonRow_ = new QHBoxLayout;
    layout->addLayout(buttonRow_);
    // A button click triggers its action, and the action's changed signal copies its enabled state
    // to the button. Disabling an action therefore greys out its button as well.
    const auto addAction = [this](const char* name, const QString& caption, const char* button,
                                  const QString& buttonCaption, void (DayReportWindow::*slot)()) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        auto* push = new QPushButton(buttonCaption, this);
        push->setObjectName(button);
        buttonRow_->addWidget(push);
        connect(push, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, push, [action, push] { push->setEnabled(action->isEnabled()); });
        connect(action, &QAction::triggered, this, slot);
        return std::pair{action, push};
    };
    std::tie(actFind, cxButton1) = addAction("actFind", spec_.findCaption, "cxButton1", spec_.findCaption,
                                             &DayReportWindow::actFindExecute);
    std::tie(actPrint, cxButton3) =
        addAction("actPrint", "打印", "cxButton3", "打印", &DayReportWindow::actPrintExecute);
    std::tie(actMSG, bbnExcel) =
        addAction("actMSG", "发短信", "bbnExcel", "发短信", &DayReportWindow::actMSGExecute);
    buttonRow_->addStretch();

    pcResult = new QTabWidget(this);
    pcResult->setObjectName("pcResult");
    layout->addWidget(pcResult, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    pcResult->addTab(Memo1, "短信");
    // Print and SMS stay disabled until a search shows a line.
    enableActions(false);
    resize(900, 420);
}

void DayReportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // opened_ makes FormShow run only on the first show, so showing the dialog again keeps its
    // filters.
    if (!opened_) {
        opened_ = true;
        FormShow();
    }
}

void DayReportWindow::FormShow() {
    zv::forms::guardWindowShow(*this, [this] {
        fmWait->FillComboAll(" select 原粮品名 from foodKind ", edtYLPM);
        fmWait->FillComboAll(" select 收购性质 from BuyKind ", edtSGXZ);
        edtStart->setDate(QDate::currentDate());
        edtEnd->setDate(QDate::currentDate());
        LoadFilters();
    });
}

void DayReportWindow::actFindExecute() {
    runSearch([this] { find(); });
}

void DayReportWindow::runSearch(const std::function<void()>& search) {
    // A refused filter becomes a message here. Other exceptions are left to guard.
    zv::forms::guard(this, [&] {
        try {
            search();
        } catch (const FilterError& e) {
            zv::forms::showMessage(this, QString::fromUtf8(e.what()));
        }
    });
}

void DayReportWindow::actPrintExecute() {
    // With no result in the memo, print is silently skipped.
    if (Memo1->toPlainText().isEmpty())
        return;
    zv::forms::guard(this, [this] { print(); });
}

void DayReportWindow::actMSGExecute() {
    zv::forms::guard(this, [this] { sendDaySummary(this, messageText(), spec_.smsBoxes); });
}

QString DayReportWindow::messageText() const {
    const QString text = Memo1->toPlainText();
    // Non-empty text gets a final line break; empty text stays empty.
    return text.isEmpty() ? text : text + "\n";
}

void DayReportWindow::clearResult() {
    Memo1->clear();
    // setPrintValue only appends, so the previous run's values must go before a new run adds its
    // own.
    printValues_.clear();
}

SqlText DayReportWindow::conditions(const QString& timeColumn) {
    // Empty date boxes are filled with today. run_ is assigned last, so a refused variety or
    // nature leaves the previous run in place.
    DayRun filters{edtStart->dateOr(QDate::currentDate()), edtEnd->dateOr(QDate::currentDate()), {}, {}};
    SqlText where = dateRange(timeColumn, filters.start, filters.end);
    filters.variety = specificText(edtYLPM, "打印日统计需要选定具体的原粮品名！");
    filters.nature = specificText(edtSGXZ, "打印日统计需要选定具体的收购性质！");
    where.append(" and 原粮品名=? and 收购性质=?", {qv(filters.variety), qv(filters.nature)});
    run_ = filters;
    return where;
}

QString DayReportWindow::lastTruckText(const QString& label, const QString& view, const QString& timeColumn,
                                       const SqlText& where) {
    // The latest time in the view under the same conditions, as one formatted value appended to
    // the label.
    const SqlText sql =
        SqlText("select date_format(max(" + timeColumn + "), '%Y-%m-%d %H:%i:%s' ) as mtime from " + view)
            .append(where);
    const QString text = label + fmWait->QueryValue(sql.sql(), sql.values());
    setPrintValue("mTime", datePiece());
    setPrintValue("mlasttime", text);
    return text;
}

QString DayReportWindow::lineHead(const QString& heading) const {
    return heading + datePiece() + " 品名：" + run_.variety + " 性质：" + run_.nature;
}

QString DayReportWindow::datePiece() const {
    const QString start = run_.start.toString(shortDateFormat());
    const QString end = run_.end.toString(shortDateFormat());
    return start == end ? "日期：" + start : "日期：从 " + start + " 到 " + end;
}

void DayReportWindow::showLine(const QString& line) {
    Memo1->setPlainText(line);
    enableActions(true);
}

void DayReportWindow::showNoData() {
    Memo1->setPlainText("无数据！");
    enableActions(false);
}

void DayReportWindow::enableActions(bool enabled) {
    actPrint->setEnabled(enabled);
    actMSG->setEnabled(enabled);
}

void DayReportWindow::setPrintValue(const QString& object, const QString& value) {
    // Duplicates are kept. printSheet sets them in order, so the last value for an object wins.
    printValues_.emplace_back(object, value);
}

void DayReportWindow::printSheet(const QString& fileName, const QString& title) {
    // Nothing is printed when the template does not load.
    if (!fmWait->LoadReportTemplate(fileName, "rDBRK", spec_.sheetName))
        return;
    DM->qrReport.close();
    // A count(*) query always returns one row, so the report runs over exactly one record.
    DM->qrReport.open("select count(*) from cartype");
    zv::report::Report& report = DM->frxReportRK;
    // A template without an mCorp object is not filled.
    if (!report.findText("mCorp")) {
        zv::forms::showMessage(this, "Memory 0x00250940 error!");
        return;
    }
    report.setText("mCorp", title);
    report.setText("mPM", run_.variety);
    report.setText("mXZ", run_.nature);
    // Print values are set after the title, variety and nature, so a value with one of those names
    // overrides them; mPrint is set last.
    for (const auto& [object, value] : printValues_)
        report.setText(object, value);
    report.setText("mPrint", "打印人：" + fmMain->UserName);
    fmWait->PreviewOrPrintReport();
}

} // namespace hestova::reports
