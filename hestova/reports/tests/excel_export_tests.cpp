/*
 * Tests the wait form's Excel export. A fixture opens a SQL result in a QTableView, runs one of
 * two grid exports against scripted save and message dialogs, and reads the written workbook back
 * through openpyxl as JSON. The cases check header text and units, cell types and number formats,
 * styling and page setup, hidden and wide columns, an empty save path, column lettering, and the
 * separate table-to-sheet export into a WorkbookWriter. Each test writes into its own temporary
 * directory and reuses the name 报表.xlsx, so a test that exports twice removes the file between
 * runs.
 */
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmWait.h"
#include "excel/testing/openpyxl.h"
#include "excel/xlsx.h"
#include "forms/dataset_model.h"
#include "forms/testing/scripted_dialogs.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using zv::excel::testing::dumpedSheet;
using zv::excel::testing::openpyxlDump;
using zv::forms::testing::ScriptedDialogs;

std::string str(const QString& text) {
    return text.toStdString();
}

class ExcelExport : public ::testing::Test {
protected:
    // The connection must exist before any test opens a Dataset on DM->ado.
    ExcelExport() { env.connect(); }

    // Exports `sql` through a grid showing every field but `hidden`; the sheet as openpyxl reads it.
    // plainGrid: through the export of the plain grids.
    QJsonObject exportGrid(const std::string& sql, const QStringList& hidden = {}, bool plainGrid = false) {
        zv::data::Dataset rows(DM->ado);
        rows.open(sql);
        QTableView grid;
        // Columns are hidden by matching header text, so `hidden` holds the column names as the
        // grid shows them.
        zv::forms::DatasetModel* model = zv::forms::attachGrid(&grid, rows);
        for (int column = 0; column < model->columnCount(); ++column)
            grid.setColumnHidden(
                column,
                hidden.contains(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
        // The scripted save answer has no extension, yet the file checked below is 报表.xlsx; the
        // success message must match this text exactly.
        dialogs.expectSaveFile(dir.filePath("报表")).expectMessage("导出Excel成功!");
        if (plainGrid)
            fmWait->ExportDBGridToExcel("收支统计报表", &grid, rows);
        else
            fmWait->ExportGridToExcel("收支统计报表", &grid, rows);
        EXPECT_TRUE(QFile::exists(dir.filePath("报表.xlsx")));
        // The sheet is looked up by the same title that was passed to the export.
        return dumpedSheet(openpyxlDump(dir.filePath("报表.xlsx")), "收支统计报表");
    }

    hestova::testing::HestovaEnvironment env;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
};

TEST_F(ExcelExport, GridColumnsClassesAndLayout) {
    const QJsonObject ws =
        exportGrid("select '东山粮库' as 分厂, 'x' as 备注, 30000 as 毛重, 1234.5 as 应付款, "
                   "7 as 车数, '0123' as 凭证号, cast('2024-05-10 09:30:00' as datetime) as 皮重时间 "
                   "union all select '二分厂', 'y', 25000, 28310, 1, '12', null",
                   {"备注"});
    const QJsonObject cells = ws["cells"].toObject();
    struct Expect {
        const char* cell;
        const char* value;
        const char* type;
        const char* format;
    };
    // With 备注 hidden, every later column shifts left by one, so 毛重 lands in B and 皮重时间 in F. 毛重
    // and 车数 both get "(公斤)" and the "#,##0_ " format, 应付款 gets the currency format, and text and
    // dates are written as "@" strings, so 0123 keeps its leading zero and the time prints as
    // 9:30:00.
    const Expect expected[] = {
        {"A1", "分厂", "s", "@"},
        {"B1", "毛重(公斤)", "s", "#,##0_ "},
        {"C1", "应付款", "s", "￥#,##0.00"},
        {"D1", "车数(公斤)", "s", "#,##0_ "},
        {"E1", "凭证号", "s", "@"},
        {"F1", "皮重时间", "s", "@"},
        {"A2", "东山粮库", "s", "@"},
        {"B2", "30000", "n", "#,##0_ "},
        {"C2", "1234.5", "n", "￥#,##0.00"},
        {"E2", "0123", "s", "@"},
        {"F2", "2024-05-10 9:30:00", "s", "@"},
        {"C3", "28310", "n", "￥#,##0.00"},
    };
    for (const Expect& e : expected) {
        const QJsonObject c = cells[e.cell].toObject();
        const QJsonValue value = c["value"];
        // Numbers are compared through QString::number, which prints 30000 as "30000" and 1234.5
        // as "1234.5", the same as the table's text.
        EXPECT_EQ(value.isDouble() ? QString::number(value.toDouble()).toStdString() : str(value.toString()),
                  e.value)
            << e.cell;
        EXPECT_EQ(str(c["type"].toString()), e.type) << e.cell;
        EXPECT_EQ(str(c["format"].toString()), e.format) << e.cell;
        EXPECT_EQ(c["size"].toDouble(), 10) << e.cell;
        // Only header cells are bold. Testing the second character works because every listed cell
        // has a one-letter column: A1 gives '1' and A2 gives '2'.
        EXPECT_EQ(c["bold"].toBool(), e.cell[1] == '1') << e.cell;
        EXPECT_TRUE(c["borders"].toBool()) << e.cell;
        EXPECT_EQ(str(c["align"].toString()), "center") << e.cell;
    }
    EXPECT_FALSE(cells.contains("G1")); // the hidden column left no gap
    // The two result rows fill sheet rows 2 and 3, so row 4 stays empty.
    EXPECT_FALSE(cells.contains("A4"));
    for (const char* row : {"1", "2", "3"})
        EXPECT_EQ(ws["heights"].toObject()[row].toDouble(), 24);
    EXPECT_EQ(ws["widths"].toObject()["A"].toDouble(), 10);
    EXPECT_EQ(str(ws["orientation"].toString()), "landscape");
    EXPECT_TRUE(ws["fitToPage"].toBool());
    EXPECT_EQ(ws["fitToWidth"].toInt(), 1);
    EXPECT_EQ(ws["fitToHeight"].toInt(), 200);
}

// Numbers of no class are written as numbers that Excel can sum; 干粮净重 is a weight in both grid
// exports, 水扣量 and 车数 only in the report grids'.
TEST_F(ExcelExport, NumbersAreNumbersAndDryWeightIsAWeightInEveryGrid) {
    const std::string sql = "select 15.059 as 平均水分, 9760 as 干粮净重, 500 as 水扣量, '0123' as 凭证号 "
                            "union all select 14.941, 240, 0, '12'";
    // Both exports run on the same result. The file is removed at the end of each pass so that the
    // existence check in exportGrid proves the second write.
    for (const bool plainGrid : {false, true}) {
        SCOPED_TRACE(plainGrid);
        const QJsonObject cells = exportGrid(sql, {}, plainGrid)["cells"].toObject();
        EXPECT_EQ(cells["A2"].toObject()["value"].toDouble(), 15.059);
        EXPECT_EQ(str(cells["A2"].toObject()["type"].toString()), "n");
        EXPECT_EQ(str(cells["A1"].toObject()["value"].toString()), "平均水分");
        EXPECT_EQ(str(cells["B1"].toObject()["value"].toString()), "干粮净重(公斤)");
        EXPECT_EQ(str(cells["B2"].toObject()["format"].toString()), "#,##0_ ");
        EXPECT_EQ(str(cells["C1"].toObject()["value"].toString()), plainGrid ? "水扣量" : "水扣量(公斤)");
        EXPECT_EQ(cells["C2"].toObject()["value"].toDouble(), 500);
        EXPECT_EQ(str(cells["D2"].toObject()["value"].toString()), "0123"); // a text of digits stays text
        QFile::remove(dir.filePath("报表.xlsx"));
    }
}

TEST_F(ExcelExport, WideAndEmptyResults) {
    std::string wide = "select 1 as c1";
    // This builds c1 to c27; the 27th column is the first that needs two letters.
    for (int i = 2; i <= 27; ++i)
        wide += ", " + std::to_string(i) + " as c" + std::to_string(i);
    // The condition where 1=0 returns no rows, so only the header row is written.
    const QJsonObject cells = exportGrid(wide + " from dual where 1=0")["cells"].toObject();
    EXPECT_EQ(str(cells["AA1"].toObject()["value"].toString()), "c27");
    EXPECT_TRUE(cells["AA1"].toObject()["borders"].toBool());
    EXPECT_FALSE(cells.contains("AB1"));
    EXPECT_FALSE(cells.contains("A2")); // borders end with the header row

    {
        zv::data::Dataset rows(DM->ado);
        rows.open("select 1 as c1");
        QTableView grid;
        zv::forms::attachGrid(&grid, rows);
        // The save dialog answers with an empty path. pending() == 0 afterwards shows that the
        // scripted save was used and that no message was left expected.
        dialogs.expectSaveFile("");
        fmWait->ExportGridToExcel("收支统计报表", &grid, rows); // nothing written, no message
    }
    EXPECT_EQ(dialogs.pending(), 0u);

    // Column names follow bijective base 26: 27 is AA, 52 = 26+26 is AZ, and 702 = 26·26+26 is ZZ.
    const std::pair<int, const char*> names[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {702, "ZZ"}};
    for (const auto& [n, name] : names)
        EXPECT_EQ(str(fmWait->ExcelColumnName(n)), name);
}

TEST_F(ExcelExport, TableToSheet) {
    env.admin.exec(
        "create table 导出表 (毛重 int, 水扣量 int, 姓名 varchar(10), 皮重时间 datetime, 时刻 time, "
        "标志 int, 实付款 decimal(10,2))");
    env.admin.exec(
        "insert into 导出表 values (30000, 500, 'a''b', '2024-05-10 09:30:05', '08:05:00', 1, 12.50)");
    QPlainTextEdit memo;
    {
        // save() runs inside this scope so the workbook is complete before openpyxl reads it.
        zv::excel::WorkbookWriter book(dir.filePath("备份.xlsx"));
        fmWait->ExportTableToSheet(book, "凭证", &memo, "导出表");
        book.save();
    }
    // The memo gets the sheet name and the row count; the one inserted row gives 1条记录.
    EXPECT_EQ(str(memo.toPlainText()), "凭证共导出1条记录。");
    const QJsonObject cells =
        dumpedSheet(openpyxlDump(dir.filePath("备份.xlsx")), "凭证")["cells"].toObject();
    const std::pair<const char*, const char*> headers[] = {
        {"A1", "毛重"}, {"B1", "水扣量"}, {"C1", "姓名"}, {"D1", "皮重时间"}, {"E1", "时刻"}, {"F1", "标志"}};
    for (const auto& [cell, text] : headers)
        EXPECT_EQ(str(cells[cell].toObject()["value"].toString()), text);
    EXPECT_EQ(str(cells["A2"].toObject()["format"].toString()), "#,##0_ ");
    EXPECT_EQ(cells["A2"].toObject()["value"].toDouble(), 30000);
    EXPECT_EQ(str(cells["B2"].toObject()["format"].toString()), "@"); // not a weight in a backup sheet
    EXPECT_EQ(str(cells["C2"].toObject()["value"].toString()), "a'b");
    // Unlike the grid export, this sheet keeps the zero-padded hour in datetimes.
    EXPECT_EQ(str(cells["D2"].toObject()["value"].toString()), "2024-05-10 09:30:05");
    EXPECT_EQ(str(cells["E2"].toObject()["value"].toString()), "08:05:00");
    EXPECT_EQ(str(cells["F2"].toObject()["value"].toString()), "1");
    // The decimal 12.50 is written as the number 12.5 with the currency format.
    EXPECT_EQ(cells["G2"].toObject()["value"].toDouble(), 12.5);
    EXPECT_EQ(str(cells["G2"].toObject()["format"].toString()), "￥#,##0.00");
}

} // namespace
