// The Excel export services of the service object.
#include "PageHandoff.h"
#include "TDM.h"
#include "TablePages.h"
#include "TextForms.h"
#include "TfmWait.h"
#include "excel/xlsx.h"
#include "forms/dataset_model.h"
#include "forms/dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QUrl>
#include <optional>
#include <stdexcept>

namespace {

// Number is a field of no class that holds numbers (平均水分, 水分): written as numbers, so that
// they can be summed, in the cells' general format.
enum class ColumnClass { Money, Weight, Number, Text };

// Which export writes the column: the grids count 干粮净重 as a weight, the report grids also 水扣量 and
// 车数; the sheets of the backup know the fewest weights and keep every other field as text.
enum class Writer { ReportGrid, Grid, BackupSheet };

// Chooses a column's cell format class from its field name first and its value kind second, with
// money names taking precedence. Example: a Decimal 水扣量 is Weight in a report grid, Number in a
// plain grid and Text in a backup sheet, where every numeric field outside the money and weight
// lists is written as text.
ColumnClass classOf(const zv::odbc::Column& column, Writer writer) {
    static const QStringList money{"应付款", "实付款", "卸车费", "扣整晒费", "运费补贴"};
    static const QStringList weight{"净重", "纯重", "毛重", "皮重", "掺杂", "掺杂扣重"};
    static const QStringList gridWeight{"干粮净重"};
    static const QStringList reportGridWeight{"水扣量", "车数"};
    const QString field = QString::fromStdString(column.name);
    if (money.contains(field))
        return ColumnClass::Money;
    if (weight.contains(field) || (writer != Writer::BackupSheet && gridWeight.contains(field)) ||
        (writer == Writer::ReportGrid && reportGridWeight.contains(field)))
        return ColumnClass::Weight;
    const bool number = column.kind == zv::odbc::ValueKind::Integer ||
                        column.kind == zv::odbc::ValueKind::Decimal ||
                        column.kind == zv::odbc::ValueKind::Float;
    return number && writer != Writer::BackupSheet ? ColumnClass::Number : ColumnClass::Text;
}

// Money gets a yuan sign and two decimals, weights get whole numbers with thousands separators,
// plain numbers get General, and Text (the default branch) gets "@" so the cell keeps the text as
// written.
QString numberFormat(ColumnClass columnClass) {
    switch (columnClass) {
    case ColumnClass::Money:
        return "￥#,##0.00";
    case ColumnClass::Weight:
        return "#,##0_ ";
    case ColumnClass::Number:
        return "General";
    default:
        return "@";
    }
}

} // namespace

QString TfmWait::ExcelColumnName(int n) const {
    return zv::excel::columnName(n);
}

void TfmWait::ExportGridToExcel(const QString& sheetName, QTableView* view, zv::data::Dataset& dataset) {
    exportGrid(sheetName, view, dataset, true);
}

void TfmWait::ExportDBGridToExcel(const QString& sheetName, QTableView* grid, zv::data::Dataset& dataset) {
    exportGrid(sheetName, grid, dataset, false);
}

// Writes the grid's visible columns and every dataset record to a one-sheet workbook at a path the
// user picks, with a bold header in row 1 and records from row 2, then opens the file and reports
// success. A cancelled file dialog returns before any workbook is built.
void TfmWait::exportGrid(const QString& sheetName, QTableView* view, zv::data::Dataset& dataset,
                         bool reportGrid) {
    const Writer writer = reportGrid ? Writer::ReportGrid : Writer::Grid;
    LoadBranch();
    QWidget* owner = view->window();
    const QString path = AskExcelFileName(owner, sheetName);
    if (path.isEmpty())
        return;

    zv::excel::Workbook book;
    zv::excel::Worksheet& sheet = book.addSheet(sheetName);
    sheet.setFontSize(10);
    sheet.setRowBold(1);

    // The shown columns in the order the user sees them; each field once.
    const auto* model = dynamic_cast<const zv::forms::DatasetModel*>(view->model());
    std::vector<int> fields;
    // Header positions are walked left to right and mapped to logical columns, so moved columns
    // export in the order shown. Hidden columns and columns with no dataset field (fieldIndex
    // below 0) are skipped. If the model is no DatasetModel, the list stays empty and an empty
    // sheet is saved.
    for (int visual = 0; model && visual < model->columnCount(); ++visual) {
        const int column = view->horizontalHeader()->logicalIndex(visual);
        const int field = model->fieldIndex(column);
        if (field >= 0 && !view->isColumnHidden(column))
            fields.push_back(field);
    }
    const int columns = static_cast<int>(fields.size());
    std::vector<ColumnClass> classes;
    // Sheet columns are 1-based and fields 0-based, hence k - 1; a weight header gains the
    // kilogram suffix, so 净重 becomes 净重(公斤).
    for (int k = 1; k <= columns; ++k) {
        const zv::odbc::Column& column = dataset.columns()[fields[k - 1]];
        const QString name = QString::fromStdString(column.name);
        classes.push_back(classOf(column, writer));
        sheet.setColumnNumberFormat(k, numberFormat(classes.back()));
        sheet.setText(1, k, classes.back() == ColumnClass::Weight ? name + "(公斤)" : name);
    }
    // Text as the grid reads it where the grid gives it a form of its own; numbers as numbers.
    const auto cellText = [&](int r, int k) {
        const int field = fields[k - 1];
        const std::optional<QString> shown =
            classes[k - 1] == ColumnClass::Text ? model->ownCellText(r, field) : std::nullopt;
        return shown ? *shown : hestova::textOf(dataset.valueAt(r, field));
    };
    const int rows = dataset.recordCount();
    // Record r lands on sheet row r + 2, below the header.
    for (int r = 0; r < rows; ++r)
        for (int k = 1; k <= columns; ++k)
            sheet.setValue(r + 2, k, cellText(r, k));

    // The layout calls need at least one column and cover the header plus every record: with 3
    // records and 4 columns the borders span A1:D4 and rows 1 to 4 get height 24.
    if (columns > 0) {
        sheet.autoFitColumns(1, columns);
        sheet.setHorizontalAlignment(1, columns, zv::excel::HAlign::Center);
        sheet.setThinBorders({1, 1, rows + 1, columns});
        sheet.setRowHeight(1, rows + 1, 24);
    }
    sheet.pageSetup() = {true, 1, 200};
    book.save(path);
    ShowWorkbook(path);
    zv::forms::showMessage(owner, "导出Excel成功!");
}

QString TfmWait::AskExcelFileName(QWidget* owner, const QString& suggestedName) {
    QString path = zv::forms::dialogs().saveFileName(owner, "导出Excel", suggestedName + ".xlsx",
                                                     "Excel工作簿|*.xlsx", "xlsx");
    // The extension is added only when it is missing in any letter case: 报表 becomes 报表.xlsx,
    // A.XLSX stays as it is, and the empty path of a cancelled dialog stays empty.
    if (!path.isEmpty() && !path.endsWith(".xlsx", Qt::CaseInsensitive))
        path += ".xlsx";
    return path;
}

void TfmWait::ShowWorkbook(const QString& path) {
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms have no desktop to show the file on, so opening is
    // skipped there.
    if (platform != "offscreen" && platform != "minimal")
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Appends one sheet holding a whole table. The row count is checked first. Pages read on this
// thread are then handed to a writer thread that turns them into rows, while the progress bar and
// title follow the running count.
void TfmWait::ExportTableToSheet(zv::excel::WorkbookWriter& workbook, const QString& sheetName,
                                 QPlainTextEdit* memo, const QString& table) {
    const std::string from = "select * from " + zv::odbc::quoteIdentifier(table.toStdString());
    // The count and every page read run inside this one transaction, which is committed only after
    // all pages are written.
    zv::odbc::Transaction snapshot(DM->ado);
    // A table too large for a sheet is refused whole rather than cut.
    const qint64 rows =
        QueryValue(QString::fromStdString("select count(*) from (" + from + ") as rows_to_export"))
            .toLongLong();
    // One sheet row goes to the header, so the message gives kMaxRows - 1 as the record limit.
    if (rows >= zv::excel::kMaxRows)
        throw std::runtime_error(QString("%1有%2条记录，超过了一个工作表能容纳的%3条，不能备份。")
                                     .arg(sheetName)
                                     .arg(rows)
                                     .arg(zv::excel::kMaxRows - 1)
                                     .toStdString());
    showProgress("请稍后...", 0);
    // Hides the bar and resets the title on every exit, including the exception paths below.
    struct Restore {
        TfmWait* wait;
        ~Restore() {
            wait->hideProgress();
            wait->setWindowTitle("请稍后...");
        }
    } restore{this};
    pgb->setRange(0, static_cast<int>(rows));

    // The pages are read while the last one is written on a thread of its own.
    hestova::TablePages pages(DM->ado, table.toStdString());
    hestova::PageHandoff<zv::odbc::ResultSet> handoff;
    hestova::PageThread writer(handoff, [&] {
        std::vector<std::optional<std::string>> values;
        // The first page's columns fix the header row and the column formats; values is sized once
        // from them and reused for every row.
        for (bool first = true;; first = false) {
            const std::optional<zv::odbc::ResultSet> page = handoff.take();
            if (!page)
                return;
            if (first) {
                QStringList formats;
                for (const zv::odbc::Column& column : page->columns) {
                    values.push_back(column.name);
                    formats.append(numberFormat(classOf(column, Writer::BackupSheet)));
                }
                workbook.addSheet(sheetName, formats);
                workbook.addUtf8Row(values);
            }
            for (const zv::odbc::Row& row : page->rows) {
                // The text forms of the values (dates as the server writes them, booleans 1/0); NULL
                // leaves its cell out.
                for (std::size_t i = 0; i < values.size(); ++i)
                    values[i] = row[i].isNull() ? std::nullopt : std::optional(row[i].toText());
                workbook.addUtf8Row(values);
            }
        }
    });
    qint64 written = 0;
    // Each page's row count is added before the page is moved out; processEvents repaints the
    // window without taking user input.
    while (pages.next()) {
        written += static_cast<qint64>(pages.page().rows.size());
        handoff.put(pages.takePage());
        pgb->setValue(static_cast<int>(written));
        setWindowTitle(sheetName + " - " + QString::number(written));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The transaction is committed and the count logged only after finish returns.
    writer.finish();
    snapshot.commit();
    if (memo)
        memo->appendPlainText(sheetName + "共导出" + QString::number(written) + "条记录。");
}
