/*
 * Builds a report dialog from a ReportSpec: an editable combo for each FilterBoxSpec, laid out six
 * to a row, a date bar with optional times, search and export buttons, a grid over the result
 * dataset, a status label and a hidden memo holding the statement. On first show it fills the
 * lists and, unless the subclass keeps preset boxes, resets the dates, the branch box and the
 * remembered texts. Subclasses search and drill down: they read the boxes through readFilters,
 * build conditions with appendSummaryBoxes or appendDetailBoxes, and hand the statements to
 * showResult. Boxes match their specs by position, so boxes_[i] belongs to spec_.boxes[i].
 */
#include "ReportWindow.h"

#include "DateBox.h"
#include "DryGrainWeight.h"
#include "HelpActions.h"
#include "ReportGridModel.h"
#include "TDM.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "WindowOpener.h"
#include "forms/dataset_model.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace hestova::reports {

// The caller's dataset is used as the result and must outlive the window.
ReportWindow::ReportWindow(const ReportSpec& spec, zv::data::Dataset& result, QWidget* owner)
    : QDialog(owner), spec_(spec), result_(&result) {
    setObjectName(spec.windowClass);
    setWindowTitle(spec.caption);
    buildLayout();
    addHelpActions(this, spec.helpArea);
}

// ownResult_ is declared before result_, so it already exists when result_ takes its pointer.
ReportWindow::ReportWindow(const ReportSpec& spec, QWidget* owner)
    : QDialog(owner), spec_(spec), ownResult_(std::make_unique<zv::data::Dataset>(DM->ado)),
      result_(ownResult_.get()) {
    setObjectName(spec.windowClass);
    setWindowTitle(spec.caption);
    buildLayout();
    addHelpActions(this, spec.helpArea);
}

// The grid and its model go before the result they show: QDialog's own destructor still lays out the
// grid as it hides it.
ReportWindow::~ReportWindow() {
    delete dbgrid1;
}

void ReportWindow::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    filters_ = new QGridLayout;
    layout->addLayout(filters_);
    for (const FilterBoxSpec& spec : spec_.boxes) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(spec.name);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(110);
        // Fixed items are split on '|', so "A|B" gives two items; the default text is set after
        // them and shows as the box's starting text.
        if (spec.items)
            combo->addItems(QString(spec.items).split('|'));
        combo->setEditText(spec.defaultText ? spec.defaultText : kAll);
        addFilterWidget(spec.label, combo);
        // The number check applies only while the text is a value, so 所有 and 所有分组 pass in a
        // numeric box.
        if (spec.numeric)
            zv::forms::makeNumberBox(
                combo,
                [combo]() -> std::optional<zv::forms::NumberKind> {
                    if (boxMode(combo->currentText()) != BoxMode::Value)
                        return std::nullopt;
                    return zv::forms::NumberKind::Decimal;
                },
                spec.label);
        boxes_.push_back(combo);
    }
    // The bar is kept so that subclasses can add widgets to it through dateBar().
    auto* bar = dateBar_ = new QHBoxLayout;
    layout->addLayout(bar);
    edtStart = new DateBox(this);
    edtStart->setObjectName("edtStart");
    edtEnd = new DateBox(this);
    edtEnd->setObjectName("edtEnd");
    bar->addWidget(new QLabel("开始时间：", this));
    bar->addWidget(edtStart);
    // Time edits exist only with withTimes; readFilters checks edtStartTime for null before
    // reading either.
    if (spec_.withTimes) {
        edtStartTime = new QTimeEdit(this);
        edtStartTime->setObjectName("edtStartTime");
        bar->addWidget(edtStartTime);
    }
    bar->addWidget(new QLabel("结束时间：", this));
    bar->addWidget(edtEnd);
    if (spec_.withTimes) {
        edtEndTime = new QTimeEdit(this);
        edtEndTime->setObjectName("edtEndTime");
        bar->addWidget(edtEndTime);
    }
    bar->addStretch();

    actFind = new QAction("搜索", this);
    actFind->setObjectName("actFind");
    actOutExcel = new QAction("导出", this);
    actOutExcel->setObjectName("actOutExcel");
    actOutExcel->setEnabled(false);
    // Both buttons only trigger their actions, so a button and its action run the same slot.
    // Export starts disabled until showResult finds rows, and the changed connection keeps the
    // button's enabled state in step with the action.
    bbnFind = new QPushButton(actFind->text(), this);
    bbnFind->setObjectName("bbnFind");
    bbnExcel = new QPushButton(actOutExcel->text(), this);
    bbnExcel->setObjectName("bbnExcel");
    bbnExcel->setEnabled(false);
    bar->addWidget(bbnFind);
    bar->addWidget(bbnExcel);
    connect(bbnFind, &QPushButton::clicked, actFind, &QAction::trigger);
    connect(bbnExcel, &QPushButton::clicked, actOutExcel, &QAction::trigger);
    connect(actOutExcel, &QAction::changed, this, [this] { bbnExcel->setEnabled(actOutExcel->isEnabled()); });
    connect(actFind, &QAction::triggered, this, &ReportWindow::actFindExecute);
    connect(actOutExcel, &QAction::triggered, this, &ReportWindow::actOutExcelExecute);

    dbgrid1 = new QTableView(this);
    dbgrid1->setObjectName("dbgrid1");
    dbgrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(dbgrid1, 1);
    // The model holds a reference to spec_.columns, and spec_ is itself a reference, so the
    // ReportSpec must outlive the window.
    zv::forms::attachGrid(dbgrid1, new ReportGridModel(*result_, spec_.columns, nullptr));
    connect(dbgrid1, &QTableView::doubleClicked, this, &ReportWindow::dbgrid1DblClick);

    auto* bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    Label12 = new QLabel(this);
    Label12->setObjectName("Label12");
    Label12->setFixedWidth(24);
    // The filter catches double-clicks on Label12, which toggle the statement memo.
    Label12->installEventFilter(this);
    lbl_stat = new QLabel(this);
    lbl_stat->setObjectName("lbl_stat");
    bottom->addWidget(Label12);
    bottom->addWidget(lbl_stat, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(90);
    Memo1->hide();
    layout->addWidget(Memo1);
    resize(1100, 650);
}

void ReportWindow::addFilterBox(const QString& label, QLineEdit* edit) {
    addFilterWidget(label, edit);
    textBoxes_.push_back(edit);
}

// Each filter takes two grid columns, its caption then the widget. For example, index 7 goes to
// row 1, with the caption in column 2 and the widget in column 3.
void ReportWindow::addFilterWidget(const QString& label, QWidget* widget) {
    const int perRow = 6;
    const int index = filterCount_++;
    if (!label.isEmpty()) {
        auto* caption = new QLabel(label + "：", this);
        caption->setBuddy(widget);
        filters_->addWidget(caption, index / perRow, 2 * (index % perRow), Qt::AlignRight);
    }
    filters_->addWidget(widget, index / perRow, 2 * (index % perRow) + 1);
}

QComboBox* ReportWindow::box(const QString& name) const {
    for (QComboBox* combo : boxes_)
        if (combo->objectName() == name)
            return combo;
    return nullptr;
}

QComboBox* ReportWindow::boxForColumn(const QString& column) const {
    for (std::size_t i = 0; i < spec_.boxes.size(); ++i)
        if (column == spec_.boxes[i].column)
            return boxes_[i];
    return nullptr;
}

// An unknown box gives empty text here, whereas FilterTexts::text gives 所有 for a box the window
// lacks.
QString ReportWindow::boxText(const QString& name) const {
    const QComboBox* combo = box(name);
    return combo ? combo->currentText() : QString();
}

void ReportWindow::setBoxText(const QString& name, const QString& text) {
    if (QComboBox* combo = box(name))
        combo->setCurrentText(text);
}

void ReportWindow::FillLists() {
    for (std::size_t i = 0; i < spec_.boxes.size(); ++i) {
        const FilterBoxSpec& spec = spec_.boxes[i];
        // Boxes without a statement keep their fixed items.
        if (!spec.fillSql)
            continue;
        if (spec_.groupItems)
            fmWait->FillComboAllGroups(spec.fillSql, boxes_[i]);
        else
            fmWait->FillComboAll(spec.fillSql, boxes_[i]);
    }
}

void ReportWindow::LoadFilters() {
    // Boxes without an iniKey keep the text they already hold; the others read their key, or
    // defaultText when the ini lacks it.
    for (std::size_t i = 0; i < spec_.boxes.size(); ++i)
        if (const FilterBoxSpec& spec = spec_.boxes[i]; spec.iniKey)
            boxes_[i]->setCurrentText(fmWait->IniReadString(spec_.iniSection, spec.iniKey, spec.defaultText));
}

void ReportWindow::SaveFilters() {
    // One write of the file for all the keys.
    std::vector<std::pair<std::string, std::string>> values;
    // Only boxes with an iniKey are saved, and nothing is written when no box has one.
    for (std::size_t i = 0; i < spec_.boxes.size(); ++i)
        if (const FilterBoxSpec& spec = spec_.boxes[i]; spec.iniKey)
            values.emplace_back(spec.iniKey, boxes_[i]->currentText().toStdString());
    if (!values.empty())
        fmWait->QzIni().writeStrings(spec_.iniSection, values);
}

void ReportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show; opened_ limits this setup to the first one.
    if (!opened_) {
        opened_ = true;
        actFormShowExecute();
    }
}

void ReportWindow::actFormShowExecute() {
    zv::forms::guardWindowShow(*this, [this] {
        // The lists are filled before the texts are set. LoadFilters runs after the branch is set,
        // so a remembered text for edtCorp replaces fmMain->Branch. A module right of 1 or less
        // hides the export button.
        FillLists();
        if (!keepsPresetBoxes()) {
            result().close();
            presetDates();
            setBoxText("edtCorp", fmMain->Branch);
            LoadFilters();
        }
        if (spec_.rightModule && fmMain->GetModuleRight(spec_.rightModule) <= 1)
            bbnExcel->hide();
        opened();
    });
}

void ReportWindow::presetDates() {
    edtStart->setDate(QDate::currentDate());
    edtEnd->setDate(QDate::currentDate());
}

void ReportWindow::actFindExecute() {
    zv::forms::guard(this, [this] {
        try {
            search();
        } catch (const FilterError& e) {
            zv::forms::showMessage(this, QString::fromUtf8(e.what()));
        }
    });
}

void ReportWindow::actOutExcelExecute() {
    zv::forms::guard(this, [this] { fmWait->ExportGridToExcel(spec_.sheetName, dbgrid1, result()); });
}

void ReportWindow::dbgrid1DblClick() {
    // Ignored when there is no open result, no rows or no current record, so drillDown always has
    // a current row.
    if (!result().active() || result().isEmpty() || result().recNo() < 0)
        return;
    zv::forms::guard(this, [this] { drillDown(); });
}

void ReportWindow::Label12DblClick() {
    Memo1->setVisible(!Memo1->isVisible());
}

bool ReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label12 && event->type() == QEvent::MouseButtonDblClick) {
        Label12DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ReportWindow::dryGrainParameterValid() {
    // Valid unless standardMoisture throws FilterError, whose message is then shown.
    try {
        standardMoisture();
        return true;
    } catch (const FilterError& e) {
        zv::forms::showMessage(this, QString::fromUtf8(e.what()));
        return false;
    }
}

void ReportWindow::requireBox(const QString& name, const QString& message) {
    // The trimmed text is written back into the box, so text made only of spaces counts as empty.
    setBoxText(name, boxText(name).trimmed());
    if (boxText(name).isEmpty())
        throw FilterError(message.toStdString());
}

Grouping ReportWindow::appendSummaryBoxes(SqlText& where, const FilterTexts& filters) const {
    Grouping grouping;
    for (const FilterBoxSpec& box : spec_.boxes)
        if (*box.column)
            applySummaryBox(where, grouping, box.column, filters.text(box.name), box.numeric, box.label);
    return grouping;
}

void ReportWindow::appendDetailBoxes(SqlText& where, const FilterTexts& filters) const {
    for (const FilterBoxSpec& box : spec_.boxes) {
        if (!*box.column)
            continue;
        // Part-of-name matching applies only to detail reports; a summary always compares whole
        // values.
        if (box.partOfName)
            applyContainsBox(where, box.column, filters.text(box.name));
        else
            applyDetailBox(where, box.column, filters.text(box.name), box.numeric, box.label);
    }
}

void ReportWindow::openVoucherDetail(const QString& windowClass, const QString& caption) {
    // The current row's 凭证号 and 分厂 go to the opened window as VoucherNo and Branch.
    openWindowClass(windowClass, caption, this,
                    {{"VoucherNo", QString::fromStdString(currentValue("凭证号").toText())},
                     {"Branch", QString::fromStdString(currentValue("分厂").toText())}});
}

QDate ReportWindow::startDate() {
    return edtStart->dateOr(QDate(2012, 1, 1));
}

QDate ReportWindow::endDate() {
    return edtEnd->dateOr(QDate::currentDate());
}

FilterTexts ReportWindow::readFilters() {
    FilterTexts filters;
    // Texts are keyed by object name. Free-text boxes are inserted after the combos, so a line
    // edit with the same name as a combo replaces that combo's text.
    for (const QComboBox* combo : boxes_)
        filters.texts.insert(combo->objectName(), combo->currentText());
    for (const QLineEdit* edit : textBoxes_)
        filters.texts.insert(edit->objectName(), edit->text());
    filters.start = startDate();
    filters.end = endDate();
    // Without time edits the times keep their defaults of 0:00 and 23:59:59, so from() and to()
    // cover whole days.
    if (edtStartTime) {
        filters.startTime = edtStartTime->time();
        filters.endTime = edtEndTime->time();
    }
    return filters;
}

void ReportWindow::showResult(const SqlText& resultSql, const SqlText& totalsSql) {
    // The statements are stored before they run, so resultStatement() and totalsStatement()
    // describe the last search even when opening one of them throws.
    resultStatement_ = resultSql;
    totalsStatement_ = totalsSql;
    Memo1->setPlainText(resultSql.display());
    result().close();
    result().open(resultSql.sql().toStdString(), resultSql.values());
    zv::data::Dataset& totals = DM->qr;
    totals.close();
    totals.open(totalsSql.sql().toStdString(), totalsSql.values());
    lbl_stat->setText(statusLine(result().recordCount(), totals));
    actOutExcel->setEnabled(result().active() && !result().isEmpty());
    auto* model = static_cast<zv::forms::DatasetModel*>(dbgrid1->model());
    // Columns whose field is missing from this result are hidden again after every search, since
    // each search may change the result's fields.
    for (int column = 0; column < model->columnCount(); ++column)
        dbgrid1->setColumnHidden(column, model->fieldIndex(column) < 0);
    fmWait->TidyGridColumns(dbgrid1);
}

zv::odbc::Value ReportWindow::currentValue(const QString& column) const {
    const auto field = result().fieldIndex(column.toStdString());
    // Also NULL when there is no current record.
    return field && result().recNo() >= 0 ? result().valueAt(result().recNo(), *field) : zv::odbc::Value();
}

} // namespace hestova::reports
