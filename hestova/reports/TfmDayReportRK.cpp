/*
 * Runs the inbound day statistics, timed either by tare weighing or by settlement according to the
 * radio buttons. find and findByGrade both begin with startRun, which saves the filters, records
 * the chosen kind in bySettlement_ and sets the title in title_. find loads the plain totals into
 * both qr and qrOut and shows one summary line. findByGrade loads per-grade totals into qr for the
 * text line and a grade, moisture and price breakdown into qrOut for the grid. print then checks
 * whether the grid's grade columns are visible, which tells it which search ran last: if they are,
 * it exports an Excel statement, otherwise it prints the summary sheet.
 */
#include "TfmDayReportRK.h"

#include "DayStatements.h"
#include "DryGrainWeight.h"
#include "ProgramFolder.h"
#include "ReportGridModel.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "excel/xlsx.h"
#include "forms/dialogs.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

namespace hestova::reports {
namespace {

const DayReportSpec kInboundSpec{"TfmDayReportRK", "入库日统计", "rk",
                                 "汇    总    ",   "入库统计",   SmsResultBoxes::EachNumber};

// What the statistics kind fixes for every statement.
struct StatisticsKind {
    // The time column filters the day and also gives the last-truck time. The view is the one
    // queried. The heading starts the result line, the label comes before the last-truck time, and
    // the title is appended to the branch name to make the print title.
    const char* timeColumn;
    const char* view;
    const char* heading;
    const char* lastTruckLabel;
    const char* title;
};
// Tare statistics read 皮重时间 from v_foodin_rkjs3. Settlement statistics read 结算时间 from
// v_foodin_rkjs2.
const StatisticsKind kByTare{"皮重时间", "v_foodin_rkjs3", "入库统计 ", " 最后一车空检时间： ", "(入库统计)"};
const StatisticsKind kBySettlement{"结算时间", "v_foodin_rkjs2", "结算统计 ", " 最后一车结算时间： ",
                                   "(结算统计)"};

// The INI section where LoadFilters reads the variety, nature and kind and SaveFilters writes
// them.
const char kIniSection[] = "入库日统计";
const QString kReserve = QStringLiteral("国家临时存储");

// Only the grade-and-moisture query selects the first five columns (等级 to 实际单价). After a plain
// summary these columns are hidden.
const std::vector<GridColumnSpec> kGridColumns{
    {"等级", nullptr, nullptr},           {"水分", nullptr, "0.0"},
    {"让水", nullptr, nullptr},           {"扣量标准", "扣量比率", nullptr},
    {"实际单价", "单价", "￥#,##0.00##"}, {"车数", nullptr, nullptr},
    {"掺杂扣重", nullptr, "#,##0"},       {"净重", nullptr, "#,##0"},
    {"水扣量", nullptr, "#,##0"},         {"干粮净重", nullptr, "#,##0"},
    {"应付款", nullptr, "￥#,##0.00"},    {"卸车费", nullptr, "￥#,##0.00"},
    {"扣整晒费", nullptr, "￥#,##0.00"},  {"实付款", nullptr, "￥#,##0.00"},
};
// Must equal the number of leading grade columns in kGridColumns, because showGradeColumns hides
// or shows exactly this many.
constexpr int kGradeColumns = 5;

const StatisticsKind& kindOf(bool bySettlement) {
    return bySettlement ? kBySettlement : kByTare;
}

// Only the value "1" of 登录/公斤吨 means tonnes. A missing entry reads as "0", which means kilograms.
bool inTonnes() {
    return fmWait->IniReadString("登录", "公斤吨", "0") == "1";
}

// The field must be present in rows, because the index returned by fieldIndex is dereferenced
// without a check.
const zv::odbc::Value& valueOf(const zv::data::Dataset& rows, int row, const char* field) {
    return rows.valueAt(row, *rows.fieldIndex(field));
}

} // namespace

// rbRK starts checked. Both radio buttons go just before the last widget of the filter row, in the
// order rbRK then rbJS.
TfmDayReportRK::TfmDayReportRK(QWidget* owner) : DayReportWindow(kInboundSpec, owner), qrOut(DM->ado) {
    rbRK = new QRadioButton("入库统计", this);
    rbRK->setObjectName("rbRK");
    rbRK->setChecked(true);
    rbJS = new QRadioButton("结算统计", this);
    rbJS->setObjectName("rbJS");
    filterRow()->insertWidget(filterRow()->count() - 1, rbRK);
    filterRow()->insertWidget(filterRow()->count() - 1, rbJS);
    actFind->setText("总汇总");

    actFind2 = new QAction("等级水分汇总", this);
    actFind2->setObjectName("actFind2");
    cxButton2 = new QPushButton(actFind2->text(), this);
    cxButton2->setObjectName("cxButton2");
    // The button sits at index 1 of the button row. Clicking it triggers actFind2, which in turn
    // runs actFind2Execute.
    buttonRow()->insertWidget(1, cxButton2);
    connect(cxButton2, &QPushButton::clicked, actFind2, &QAction::trigger);
    connect(actFind2, &QAction::triggered, this, &TfmDayReportRK::actFind2Execute);

    dbgrid1 = new QTableView(this);
    dbgrid1->setObjectName("dbgrid1");
    dbgrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    zv::forms::attachGrid(dbgrid1, new ReportGridModel(qrOut, kGridColumns, nullptr));
    pcResult->addTab(dbgrid1, "网格");
}

// The defaults are 玉米 and 议价. Any saved 类型 other than "入库" selects rbJS.
void TfmDayReportRK::LoadFilters() {
    edtYLPM->setEditText(fmWait->IniReadString(kIniSection, "品名", "玉米"));
    edtSGXZ->setEditText(fmWait->IniReadString(kIniSection, "性质", "议价"));
    const bool byTare = fmWait->IniReadString(kIniSection, "类型", "入库") == "入库";
    (byTare ? rbRK : rbJS)->setChecked(true);
}

void TfmDayReportRK::SaveFilters() {
    fmWait->IniWriteString(kIniSection, "品名", edtYLPM->currentText());
    fmWait->IniWriteString(kIniSection, "性质", edtSGXZ->currentText());
    fmWait->IniWriteString(kIniSection, "类型", rbRK->isChecked() ? "入库" : "结算");
}

QString TfmDayReportRK::sumList() const {
    // 平均水分 is derived back from the dry-weight ratio. For example, with 干粮净重 9800, 净重 10000, 扣量标准
    // 1.5 and 标准水分 14, the value is round(2/1.5+14,3) = 15.333.
    const QString average = " round((100-(sum(干粮净重) /sum(净重))*100)/扣量标准+标准水分,3) as 平均水分,";
    const QString weights = "count(*) as 车数,sum(净重) as 净重,sum(掺杂扣重) as 掺杂扣重,sum(水扣量2) as "
                            "水扣量, sum(干粮净重) as 干粮净重, ";
    // With the 标准单价 price mode, 应付款, 扣整晒费 and 实付款 come from their "2" columns. Otherwise they come
    // from 应付款, 扣整晒费1 and 实付款. 卸车费 is always taken from 卸车费2.
    if (fmMain->PriceMode == "标准单价")
        return weights + average +
               "sum(应付款2) as 应付款, sum(卸车费2) as 卸车费,sum(扣整晒费2) as 扣整晒费,sum(实付款2) as "
               "实付款";
    return weights + average +
           "sum(应付款) as 应付款,sum(卸车费2) as 卸车费,sum(扣整晒费1) as 扣整晒费,sum(实付款) as 实付款";
}

QString TfmDayReportRK::totalsPiece(int row) {
    // Weights are shown in tonnes or kilograms according to the INI setting. mDanwei names the
    // matching price unit.
    const bool tonnes = inTonnes();
    const QString unit = tonnes ? "吨" : "公斤";
    const bool reserve = run().nature == kReserve;
    const auto weight = [&](const char* field) {
        return weightFigure(valueOf(qr, row, field), tonnes);
    };
    const auto money = [&](const char* field) {
        return moneyFigure(valueOf(qr, row, field));
    };
    const QString count = textOf(valueOf(qr, row, "车数"));
    const QString moisture = moistureFigure(valueOf(qr, row, "平均水分"));

    // For the reserve nature, the text leaves out 掺杂扣重 and 卸车费, but their print values are still
    // set below.
    QString piece = " 车数：" + count + " 净重：" + weight("净重") + unit;
    if (!reserve)
        piece += " 掺杂扣重：" + weight("掺杂扣重") + unit;
    piece += " 水扣量：" + weight("水扣量") + unit + " 干粮净重：" + weight("干粮净重") + unit +
             " 平均水分：" + moisture + " 应付款：" + money("应付款");
    if (!reserve)
        piece += " 卸车费：" + money("卸车费");
    piece += " 扣整晒费：" + money("扣整晒费") + " 实付款：" + money("实付款");

    // Every call overwrites the same print objects. After a grade breakdown they therefore hold
    // the last grade's figures.
    for (const auto& [object, value] : {std::pair<QString, QString>{"mCS", count},
                                        {"mJZ", weight("净重")},
                                        {"mGLJZ", weight("干粮净重")},
                                        {"mPJSF", moisture},
                                        {"mYFK", money("应付款")},
                                        {"mSFK", money("实付款")},
                                        {"mXCF", money("卸车费")},
                                        {"mSKL", weight("水扣量")},
                                        {"mCZKZ", weight("掺杂扣重")},
                                        {"mKZSF", money("扣整晒费")},
                                        {"mDanwei", tonnes ? "单位：元/吨" : "单位：元/公斤"}})
        setPrintValue(object, value);
    return piece;
}

SqlText TfmDayReportRK::startRun() {
    // The filters are saved before the kind is checked, so they are kept even when the FilterError
    // is thrown.
    SaveFilters();
    clearResult();
    if (!rbRK->isChecked() && !rbJS->isChecked())
        throw FilterError("错误，请选择入库统计还是结算统计。");
    bySettlement_ = !rbRK->isChecked();
    const StatisticsKind& kind = kindOf(bySettlement_);
    const SqlText where = conditions(kind.timeColumn);
    standardMoisture();
    title_ = fmMain->Branch + kind.title;
    return where;
}

// A total without group by returns one row even when nothing matches. A 车数 of "0" is therefore
// treated as no data, as well as an empty qr.
void TfmDayReportRK::find() {
    const SqlText where = startRun();
    const StatisticsKind& kind = kindOf(bySettlement_);
    const SqlText sql = SqlText(" select " + sumList() + " from " + kind.view).append(where);
    // qrOut gets the same totals query so the grid shows them, and its grade columns are hidden
    // because this query does not select them.
    qrOut.close();
    qrOut.open(sql.sql().toStdString(), sql.values());
    showGradeColumns(false);
    qr.close();
    qr.open(sql.sql().toStdString(), sql.values());
    if (qr.isEmpty() || valueOf(qr, 0, "车数").toText() == "0") {
        showNoData();
        return;
    }
    const QString totals = totalsPiece(0);
    showLine(lineHead(kind.heading) + totals +
             lastTruckText(kind.lastTruckLabel, kind.view, kind.timeColumn, where) + " 结束。");
}

void TfmDayReportRK::actFind2Execute() {
    runSearch([this] { findByGrade(); });
}

void TfmDayReportRK::findByGrade() {
    // qr gets one row per grade for the text line. qrOut gets the finer grouping by grade,
    // moisture, moisture allowance, deduction rate and prices for the grid and the Excel
    // statements. Only qr is checked for emptiness.
    const SqlText where = startRun();
    const StatisticsKind& kind = kindOf(bySettlement_);
    const SqlText grades = SqlText(" select 等级," + sumList() + " from " + kind.view)
                               .append(where)
                               .append(" group by 等级 order by  等级");
    qr.close();
    qr.open(grades.sql().toStdString(), grades.values());
    const SqlText grid =
        SqlText(
            " select 等级,水分,水分-实际水分 as 让水,扣量标准,水分扣价,实际单价/1000 as 实际单价,标准单价," +
            sumList() + " from " + kind.view)
            .append(where)
            .append(
                " group by 等级,水分,水分-实际水分,扣量标准,水分扣价,实际单价,标准单价 order by 等级,水分 ");
    qrOut.close();
    qrOut.open(grid.sql().toStdString(), grid.values());
    showGradeColumns(true);
    if (qr.isEmpty()) {
        showNoData();
        return;
    }
    // The last-truck text is queried once and repeated after each grade's piece. For example, two
    // grades give "等级：…" twice, each ending with the same time.
    const QString lastTruck = lastTruckText(kind.lastTruckLabel, kind.view, kind.timeColumn, where);
    QString text = lineHead(kind.heading);
    for (int row = 0; row < qr.recordCount(); ++row)
        text += " 等级：" + textOf(valueOf(qr, row, "等级")) + totalsPiece(row) + lastTruck;
    showLine(text + " 结束。");
}

// TidyGridColumns runs after every change, so the column layout follows the columns that remain
// visible.
void TfmDayReportRK::showGradeColumns(bool shown) {
    for (int column = 0; column < kGradeColumns; ++column)
        dbgrid1->setColumnHidden(column, !shown);
    fmWait->TidyGridColumns(dbgrid1);
}

void TfmDayReportRK::print() {
    // A visible column 0 means the last run was findByGrade, so the Excel statement of that
    // breakdown is exported instead of printing.
    if (!dbgrid1->isColumnHidden(0)) {
        if (run().nature == kReserve)
            ExportReserveDayStatement();
        else
            ExportDayStatement();
        return;
    }
    printSheet(run().nature == kReserve ? "入库统计1.fr3" : "入库统计.fr3", title_);
}

// `write` fills the sheet and returns its row counter: rows 5 to two below it get the height 20.
template <typename Write>
void TfmDayReportRK::exportStatement(const QString& templateName, Write&& write) {
    // An empty path means the user cancelled the file dialog. Only a .xlsx template can be filled:
    // if only a .xls one is found, the user is told to save it again as .xlsx.
    fmWait->LoadBranch();
    const QString path = fmWait->AskExcelFileName(this, "日统计报表");
    if (path.isEmpty())
        return;
    const QString templatePath = programPath("qz/print/" + templateName + ".xlsx");
    if (!QFileInfo::exists(templatePath)) {
        if (QFileInfo::exists(programPath("qz/print/" + templateName + ".xls")))
            zv::forms::showMessage(this, "Excel模板\"" + templateName + ".xls\"需要先用Excel另存为\"" +
                                             templateName + ".xlsx\"格式，请检查!");
        else
            zv::forms::showMessage(this, "没有发现Excel模板文件\"" + templateName + ".xlsx\"，请检查!");
        return;
    }
    zv::excel::Workbook book = zv::excel::Workbook::open(templatePath);
    zv::excel::Worksheet& sheet = book.sheetAt(0);
    StatementHeading heading{run().start.year(),
                             run().start.toString(shortDateFormat()),
                             run().end.toString(shortDateFormat()),
                             run().variety,
                             run().nature,
                             fmMain->Branch,
                             fmMain->PriceMode == "标准单价"};
    // Rows 5 to counter + 2 get height 20 (for a counter of 12, rows 5 to 14), and columns 1 to 17
    // are fitted.
    const int counter = write(sheet, heading);
    sheet.autoFitColumns(1, 17);
    sheet.setRowHeight(5, counter + 2, 20);
    sheet.pageSetup() = {true, 1, 200};
    book.save(path);
    fmWait->ShowWorkbook(path);
    zv::forms::showMessage(this, "导出Excel成功!");
}

// The qz statement takes the grid rows from qrOut and the per-grade totals from qr.
void TfmDayReportRK::ExportDayStatement() {
    exportStatement("qz", [this](zv::excel::Worksheet& sheet, const StatementHeading& heading) {
        // The row counter stays on the last grade row; the total is written on the row below it.
        return writeDayStatement(sheet, heading, qrOut, qr) - 1;
    });
}

void TfmDayReportRK::ExportReserveDayStatement() {
    // The reserve statement uses only qrOut, and its row counter is used as returned.
    exportStatement("qz2", [this](zv::excel::Worksheet& sheet, const StatementHeading& heading) {
        return writeReserveDayStatement(sheet, heading, qrOut);
    });
}

} // namespace hestova::reports
