/*
 * Fills worksheet templates for day statements. writeDayStatement writes the heading cells,
 * inserts one row per detail record from row 5, then one row per grade record, then a total row,
 * and returns the total row's number. writeReserveDayStatement writes detail rows in runs of equal
 * grade, adding a subtotal row after each run and a final total. Deductions, sums and prices are
 * left to Excel formulas. Column letters become 1-based indices ('A' is 1), and missing fields are
 * written as empty text.
 */
#include "DayStatements.h"

#include "TextForms.h"
#include "excel/xlsx.h"

#include <span>

namespace hestova::reports {
namespace {

// Rows 1 to 4 hold the template's heading.
constexpr int kFirstRow = 5;

QString cellText(const zv::data::Dataset& rows, int row, const char* field) {
    const auto column = rows.fieldIndex(field);
    return column ? textOf(rows.valueAt(row, *column)) : QString();
}

using ColumnFields = std::span<const std::pair<char, const char*>>;

// The columns that the detail rows and the grade rows both carry.
constexpr std::pair<char, const char*> kSums[] = {{'G', "净重"},     {'H', "水扣量"}, {'I', "干粮净重"},
                                                  {'L', "掺杂扣重"}, {'N', "应付款"}, {'O', "卸车费"},
                                                  {'Q', "车数"}};

// Writes the fields of one dataset row into columns, as the values that Excel would take from typing.
void writeFields(zv::excel::Worksheet& sheet, int r, const zv::data::Dataset& rows, int row,
                 ColumnFields columns) {
    for (const auto& [column, field] : columns)
        sheet.setValue(r, column - 'A' + 1, cellText(rows, row, field));
}

void writeFields(zv::excel::Worksheet& sheet, int r, const zv::data::Dataset& rows, int row,
                 std::initializer_list<std::pair<char, const char*>> columns) {
    writeFields(sheet, r, rows, row, ColumnFields(columns.begin(), columns.size()));
}

void setFormula(zv::excel::Worksheet& sheet, int r, char column, const QString& formula) {
    sheet.setFormula(r, column - 'A' + 1, formula);
}

QString sum(char column, int first, int last) {
    // sum('G', 5, 9) gives "SUM(G5:G9)".
    return QString("SUM(%1%2:%1%3)")
        .arg(QString(QChar(column)), QString::number(first), QString::number(last));
}

} // namespace

QString statementDateText(const StatementHeading& heading) {
    QString text = "日期：" + heading.startText;
    // A single day shows only once.
    if (heading.endText != heading.startText)
        text += " 到 " + heading.endText;
    return text;
}

int writeDayStatement(zv::excel::Worksheet& sheet, const StatementHeading& heading,
                      const zv::data::Dataset& detail, const zv::data::Dataset& grades) {
    sheet.setText(1, 1, QString::number(heading.year) + "年新粮收购入库审价日结单");
    sheet.setText(2, 7, statementDateText(heading));
    sheet.setText(3, 2, heading.branch);
    sheet.setText(4, 6, heading.standardPrice ? "标准单价" : "实际单价");
    // Whether the template's header has text in M4 and P4 decides if the actual price and paid
    // columns are filled.
    const bool withActualPrice = !sheet.cellText(4, 13).isEmpty(); // M4
    const bool withPaid = !sheet.cellText(4, 16).isEmpty();        // P4
    const char* price = heading.standardPrice ? "标准单价" : "实际单价";

    // r starts one row above the first data row and is incremented before each insert, so the
    // first detail row is 5. Inserting pushes the template's lower rows down.
    int r = kFirstRow - 1;
    for (int row = 0; row < detail.recordCount(); ++row) {
        sheet.insertRow(++r);
        writeFields(sheet, r, detail, row,
                    {{'B', "等级"}, {'C', "水分"}, {'D', "让水"}, {'E', "扣量标准"}, {'F', price}});
        writeFields(sheet, r, detail, row, kSums);
        // J is 让水 × 扣量标准 × 净重 / 100; for example D 1, E 1.5 and G 20000 give 300. K is the dry net
        // weight less J.
        setFormula(sheet, r, 'J', QString("D%1*E%1*G%1/100").arg(r));
        setFormula(sheet, r, 'K', QString("I%1-J%1").arg(r));
        if (withActualPrice)
            writeFields(sheet, r, detail, row, {{'M', "实际单价"}});
        if (withPaid)
            writeFields(sheet, r, detail, row, {{'P', "实付款"}});
    }
    sheet.setText(kFirstRow, 1, heading.variety);
    const int lastDetail = r;

    for (int row = 0; row < grades.recordCount(); ++row) {
        sheet.insertRow(++r);
        if (row == 0)
            sheet.setText(r, 1, "日统计");
        writeFields(sheet, r, grades, row, {{'B', "等级"}});
        writeFields(sheet, r, grades, row, kSums);
        // A grade row's J and K are SUMIFs over the detail rows whose grade in column B matches
        // this row's grade, not values from the grade record.
        for (char column : {'J', 'K'})
            setFormula(sheet, r, column,
                       QString("SUMIF(B%1:B%2,B%3,%4%1:%4%2)")
                           .arg(QString::number(kFirstRow), QString::number(lastDetail), QString::number(r),
                                QString(QChar(column))));
        if (withPaid)
            writeFields(sheet, r, grades, row, {{'P', "实付款"}});
    }

    sheet.insertRow(r + 1);
    sheet.setText(r + 1, 1, "合计");
    // Totals sum only the detail rows (5 to lastDetail), so the grade rows below are not counted
    // twice. P is summed only when the paid column is used.
    for (char column : {'G', 'H', 'I', 'J', 'K', 'L', 'N', 'O', 'P', 'Q'})
        if (column != 'P' || withPaid)
            setFormula(sheet, r + 1, column, sum(column, kFirstRow, lastDetail));
    return r + 1;
}

int writeReserveDayStatement(zv::excel::Worksheet& sheet, const StatementHeading& heading,
                             const zv::data::Dataset& detail) {
    sheet.setText(2, 1, "品种：" + heading.variety);
    sheet.setText(2, 6, statementDateText(heading));
    sheet.setText(3, 1, "单位名称：" + heading.branch);
    const char totalled[] = {'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'M', 'N'};
    const auto pricePerKilogram = [&](int r) {
        // L is 应付款 divided by the dry net weight, rounded to 2 decimals: M 48000 and K 19400 give
        // 2.47.
        setFormula(sheet, r, 'L', QString("ROUND(M%1/K%1,2)").arg(r));
    };
    const auto subtotal = [&](int r, const QString& grade, int rows) {
        sheet.setText(r, 1, grade + "小计");
        for (char column : totalled)
            setFormula(sheet, r, column, sum(column, r - rows, r - 1));
        pricePerKilogram(r);
    };

    int r = kFirstRow - 1;
    // Without detail rows, only the heading is written, and row 4 is returned.
    if (detail.isEmpty())
        return r;
    QString grade = cellText(detail, 0, "等级");
    int rows = 0;
    for (int row = 0; row < detail.recordCount(); ++row) {
        sheet.insertRow(++r);
        const QString rowGrade = cellText(detail, row, "等级");
        // At a change of grade, the row just inserted becomes the subtotal of the previous run's
        // rows r−rows to r−1, and a new row is inserted for the current record. A grade that
        // appears in two separate runs gets two subtotals.
        if (rowGrade != grade) {
            subtotal(r, grade, rows);
            sheet.insertRow(++r);
            rows = 0;
        }
        sheet.setText(r, 1, heading.nature);
        writeFields(sheet, r, detail, row,
                    {{'B', "等级"},
                     {'C', "水分"},
                     {'D', "净重"},
                     {'E', "水扣量"},
                     {'F', "干粮净重"},
                     {'G', "应付款"},
                     {'H', "扣整晒费"},
                     {'I', "实付款"},
                     {'J', "干粮净重"},
                     {'K', "干粮净重"},
                     {'M', "应付款"},
                     {'N', "车数"}});
        pricePerKilogram(r);
        grade = rowGrade;
        ++rows;
    }
    // The last run's subtotal follows the last detail row.
    subtotal(++r, grade, rows);
    ++r;
    sheet.setText(r, 1, "合计");
    for (char column : totalled)
        setFormula(sheet, r, column, sum(column, kFirstRow, r - 1) + "/2");
    pricePerKilogram(r);
    return r;
}

} // namespace hestova::reports
