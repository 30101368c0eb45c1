// The Excel day statements on the shipped templates, read back with openpyxl and recalculated by
// LibreOffice.
#include "DateBox.h"
#include "DayStatements.h"
#include "HestovaEnvironment.h"
#include "TDM.h"
#include "TfmDayReportRK.h"
#include "TfmMain.h"
#include "excel/testing/openpyxl.h"
#include "excel/xlsx.h"
#include "forms/testing/scripted_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace hestova::reports;
using zv::excel::testing::openpyxlDump;

// Templates are read straight from the source tree named by ZV_SOURCE_DIR, so the test binary
// needs that variable set to the checkout.
QString shippedTemplate(const QString& name) {
    return qEnvironmentVariable("ZV_SOURCE_DIR") + "/hestova/qz/print/" + name;
}

// Two grades with three moisture rows, as the grade-and-moisture grid and the per-grade query give them.
const char* const kDetail =
    "select '一等' as 等级, 14.0 as 水分, 0.0 as 让水, 1.2 as 扣量标准, 0 as 水分扣价, 2.0 as 实际单价, "
    "2100 as 标准单价, 1 as 车数, 10000 as 净重, 0 as 掺杂扣重, 0 as 水扣量, 10000 as 干粮净重, "
    "14.000 as 平均水分, 20000.00 as 应付款, 50.00 as 卸车费, 19950.00 as 实付款, 0.00 as 扣整晒费 "
    "union all select '一等', 16.0, 1.0, 1.2, 1, 2.0, 2100, 1, 5000, 0, 120, 4880, 16.000, 10000.00, 25.00, "
    "9775.00, 200.00 "
    "union all select '二等', 14.0, 0.0, 1.2, 0, 1.9, 2000, 2, 8000, 100, 0, 8000, 14.000, 15200.00, 40.00, "
    "15160.00, 0.00";
// Each grade row is the sum of that grade's rows in kDetail. For 一等: trucks 1 + 1 = 2, net 10000 +
// 5000 = 15000, water deduction 0 + 120 = 120, dry weight 10000 + 4880 = 14880 and paid 19950 +
// 9775 = 29725. The 二等 row repeats its single detail row.
const char* const kGrades =
    "select '一等' as 等级, 2 as 车数, 15000 as 净重, 0 as 掺杂扣重, 120 as 水扣量, 14880 as 干粮净重, "
    "30000.00 as 应付款, 75.00 as 卸车费, 29725.00 as 实付款 "
    "union all select '二等', 2, 8000, 100, 0, 8000, 15200.00, 40.00, 15160.00";

class DayStatements : public ::testing::Test {
protected:
    // The env member is declared before the datasets, so it exists when they are bound to DM->ado
    // here. Their queries run only in the body, after env.connect().
    DayStatements() : detail(DM->ado), grades(DM->ado) {
        env.connect();
        detail.open(kDetail);
        grades.open(kGrades);
    }

    // The template's sheet written by `write` and saved; the cells as openpyxl reads them.
    template <typename Write>
    QJsonObject written(const QString& templatePath, Write&& write) {
        // Every call saves to the same statement.xlsx in the fixture's temporary directory, so a
        // second call in one test overwrites the first file. The returned object is keyed by cell
        // address such as "A1", and each entry holds a value and a type.
        zv::excel::Workbook book = zv::excel::Workbook::open(templatePath);
        write(book.sheetAt(0));
        const QString path = dir.filePath("statement.xlsx");
        book.save(path);
        return openpyxlDump(path)["sheets"].toArray()[0].toObject()["cells"].toObject();
    }

    // Numbers go through QString::number, so 16.0 compares as "16" and 1.9 as "1.9". Formulas and
    // texts come back as stored. A cell absent from the dump gives an empty string, which the
    // tests use to assert blank cells.
    static QString value(const QJsonObject& cells, const char* cell) {
        const QJsonValue v = cells[cell].toObject()["value"];
        return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
    }

    hestova::testing::HestovaEnvironment env;
    zv::data::Dataset detail;
    zv::data::Dataset grades;
    QTemporaryDir dir;
    // Fields are positional. Tests change standardPrice, nature and endText on this member before
    // writing, and each test gets a fresh fixture.
    StatementHeading heading{2024, "2024-05-10", "2024-05-10", "玉米", "议价", "东山粮库", false};
};

// Rows 5-7 take the three kDetail rows, 8-9 the two kGrades rows and 10 the total, hence the
// returned 10. The sign-off text lands in A12, two rows below the total.
TEST_F(DayStatements, DayStatementRows) {
    const QJsonObject cells = written(shippedTemplate("qz.xlsx"), [&](zv::excel::Worksheet& sheet) {
        EXPECT_EQ(writeDayStatement(sheet, heading, detail, grades), 10);
    });
    // Detail rows keep live formulas. J is D*E*G/100, which for row 5 is 0 * 1.2 * 10000 / 100. K
    // is I - J. Grade rows sum those columns per grade with SUMIF over the detail block B5:B7, and
    // the total row sums only the detail rows 5-7.
    const std::pair<const char*, const char*> expected[] = {
        {"A1", "2024年新粮收购入库审价日结单"},
        {"G2", "日期：2024-05-10"},
        {"B3", "东山粮库"},
        {"F4", "实际单价"},
        {"A5", "玉米"},
        {"B5", "一等"},
        {"C6", "16"},
        {"D6", "1"},
        {"F5", "2"},
        {"G7", "8000"},
        {"J5", "=D5*E5*G5/100"},
        {"K6", "=I6-J6"},
        {"L7", "100"},
        {"M7", "1.9"},
        {"P6", "9775"},
        {"Q7", "2"},
        {"A8", "日统计"},
        {"B8", "一等"},
        {"B9", "二等"},
        {"J8", "=SUMIF(B5:B7,B8,J5:J7)"},
        {"K9", "=SUMIF(B5:B7,B9,K5:K7)"},
        {"G8", "15000"},
        {"P9", "15160"},
        {"A10", "合计"},
        {"G10", "=SUM(G5:G7)"},
        {"K10", "=SUM(K5:K7)"},
        {"P10", "=SUM(P5:P7)"},
        {"Q10", "=SUM(Q5:Q7)"},
        {"A12", "审核："},
    };
    for (const auto& [cell, text] : expected)
        EXPECT_EQ(value(cells, cell).toStdString(), text) << cell;
    // The weight must be a numeric cell (openpyxl type "n") and not text, or the SUM and SUMIF
    // formulas would not add it.
    EXPECT_EQ(cells["G5"].toObject()["type"].toString(), "n"); // numbers, not texts
    // The caption 日统计 appears only on the first grade row.
    EXPECT_TRUE(value(cells, "A9").isEmpty());
    // The price column M gets no total.
    EXPECT_TRUE(value(cells, "M10").isEmpty());

    // Standard prices, and a template without the M and P headings.
    heading.standardPrice = true;
    zv::excel::Workbook plain = zv::excel::Workbook::open(shippedTemplate("qz.xlsx"));
    plain.sheetAt(0).setValue(4, 13, "");
    plain.sheetAt(0).setValue(4, 16, "");
    plain.save(dir.filePath("plain.xlsx"));
    const QJsonObject without = written(dir.filePath("plain.xlsx"), [&](zv::excel::Worksheet& sheet) {
        writeDayStatement(sheet, heading, detail, grades);
    });
    // With standardPrice set, column F takes its heading and values from 标准单价 instead of 实际单价,
    // giving 2100 on the first 一等 row.
    EXPECT_EQ(value(without, "F4"), "标准单价");
    EXPECT_EQ(value(without, "F5"), "2100");
    for (const char* cell : {"M5", "M7", "P5", "P7", "P8", "P10"})
        EXPECT_TRUE(value(without, cell).isEmpty()) << cell;
}

// Each grade's detail rows are followed by a subtotal: 一等 rows 5-6 with subtotal 7, then 二等 row 8
// with subtotal 9, then the total at 10. A SUM over the whole block also takes in the subtotals,
// so each total is halved, as in D10 = SUM(D5:D9)/2. The price L is ROUND(M/K,2), for example
// 20000 / 10000 = 2 on row 5.
TEST_F(DayStatements, ReserveStatementSubtotalsEachGrade) {
    heading.nature = "国家临时存储";
    // An end date that differs from the start makes the heading show the range as start 到 end.
    heading.endText = "2024-05-11";
    const QJsonObject cells = written(shippedTemplate("qz2.xlsx"), [&](zv::excel::Worksheet& sheet) {
        EXPECT_EQ(writeReserveDayStatement(sheet, heading, detail), 10);
    });
    const std::pair<const char*, const char*> expected[] = {
        {"A2", "品种：玉米"},
        {"F2", "日期：2024-05-10 到 2024-05-11"},
        {"A3", "单位名称：东山粮库"},
        {"A5", "国家临时存储"},
        {"B6", "一等"},
        {"D6", "5000"},
        {"H6", "200"},
        {"K6", "4880"},
        {"L5", "=ROUND(M5/K5,2)"},
        {"M5", "20000"},
        {"N8", "2"},
        {"A7", "一等小计"},
        {"D7", "=SUM(D5:D6)"},
        {"N7", "=SUM(N5:N6)"},
        {"L7", "=ROUND(M7/K7,2)"},
        {"A8", "国家临时存储"},
        {"A9", "二等小计"},
        {"D9", "=SUM(D8:D8)"},
        {"A10", "合计"},
        {"D10", "=SUM(D5:D9)/2"},
        {"M10", "=SUM(M5:M9)/2"},
        {"L10", "=ROUND(M10/K10,2)"},
        {"A12", "审核："},
    };
    for (const auto& [cell, text] : expected)
        EXPECT_EQ(value(cells, cell).toStdString(), text) << cell;
    // Column C of a subtotal row gets no sum.
    EXPECT_TRUE(value(cells, "C7").isEmpty());
}

// The CSV of the first sheet after LibreOffice has opened (and so recalculated) the workbook.
QStringList recalculated(const QString& path, const QString& outDir) {
    // Converting to CSV makes LibreOffice load and recalculate the workbook. The separate
    // UserInstallation profile under outDir keeps the headless run from sharing the user's
    // profile.
    QProcess office;
    office.start("soffice",
                 {"-env:UserInstallation=file://" + outDir + "/profile", "--headless", "--convert-to",
                  "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", outDir, path});
    // Waits up to two minutes. If the run times out or the conversion fails, no CSV exists and an
    // empty list comes back, which the caller's size assertion reports.
    office.waitForFinished(120000);
    QFile csv(outDir + "/" + QFileInfo(path).completeBaseName() + ".csv");
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    // Lines are split on '\n' only, so rows[i] is sheet row i + 1, and a trailing newline adds one
    // empty element.
    return QString::fromUtf8(csv.readAll()).split('\n');
}

// The inbound day report of 2024-05-10: three vouchers of 议价 (grades 二等 and 三等, two moisture rows)
// and two of the state reserve (one per grade).
class DayStatementExport : public DayStatements {
protected:
    // The 议价 vouchers net 20000 (二等), then 15000 and 11000 (三等). The two 三等 vouchers are both at
    // 16 %, so they share one moisture row. With 100 kg impurity the 三等 weight is 25900 and the
    // total 45900. The two reserve vouchers go to the other nature's statement.
    DayStatementExport() {
        env.admin.exec(
            "insert into "
            "foodin(分厂,凭证号,原粮品名,收购性质,水分,实际水分,等级,毛重,皮重,掺杂扣重,实际单价,标准单价,"
            "标准水分,扣量标准,卸车费标准,水分扣价,流程号,皮重时间) values "
            "('一分厂',1,'玉米','议价',14.0,14.0,'二等',30000,10000,0,2000,2100,14,1.2,5,0,3,'2024-05-10 "
            "09:00'),"
            "('一分厂',2,'玉米','议价',16.0,15.0,'三等',25000,10000,100,1900,2000,14,1.2,5,1,3,'2024-05-10 "
            "10:00'),"
            "('一分厂',3,'玉米','议价',16.0,15.0,'三等',21000,10000,0,1900,2000,14,1.2,5,1,3,'2024-05-10 "
            "12:00'),"
            "('一分厂',4,'玉米','国家临时存储',14.0,14.0,'二等',30000,10000,0,2000,2100,14,1.2,0,0,3,"
            "'2024-05-10 13:00'),"
            "('一分厂',5,'玉米','国家临时存储',16.0,15.0,'三等',25000,10000,0,1900,2000,14,1.2,0,1,3,"
            "'2024-05-10 14:00')");
        // Logs in as a user with role 101. Then copies both shipped templates into qz/print under
        // the program folder, for the export to use.
        env.addUser("boss", "经理", "pw", {"101"});
        EXPECT_TRUE(env.login("boss", "pw"));
        env.main->PriceMode = "实际单价";
        QDir().mkpath(env.programFolder() + "/qz/print");
        for (const char* name : {"qz.xlsx", "qz2.xlsx"})
            QFile::copy(shippedTemplate(name), env.programFolder() + "/qz/print/" + name);
    }

    // The statement of the nature's grade-and-moisture breakdown, saved by the report as `name`.xlsx.
    QString exported(const QString& nature, const QString& name) {
        // Sets the report's filters to a single day, runs the breakdown query through actFind2,
        // then prints. The scripted dialogs answer the save dialog with the name (no extension)
        // and expect the success message. pending() == 0 confirms both were consumed. The report
        // appends .xlsx itself.
        TfmDayReportRK w(env.main.get());
        w.show();
        w.edtYLPM->setEditText("玉米");
        w.edtSGXZ->setEditText(nature);
        w.edtStart->setDate(QDate(2024, 5, 10));
        w.edtEnd->setDate(QDate(2024, 5, 10));
        w.actFind2->trigger();
        zv::forms::testing::ScriptedDialogs dialogs;
        dialogs.expectSaveFile(dir.filePath(name)).expectMessage("导出Excel成功!");
        w.actPrint->trigger();
        EXPECT_EQ(dialogs.pending(), 0u);
        return dir.filePath(name + ".xlsx");
    }
};

// Rows 5 on are 20 high: the day statement's through the row under its total (its row counter stays
// on the last grade row), the reserve statement's through two rows under its total (its counter ends
// on the total). The template's rows further down keep their heights.
TEST_F(DayStatementExport, RowHeightsEndBelowTheTotal) {
    const struct {
        const char* nature;
        const char* totalCell;
        int lastHigh;
    } cases[] = {
        {"议价", "A9", 10},         // details 5-6, grades 7-8
        {"国家临时存储", "A9", 11}, // detail 5, subtotal 6, detail 7, subtotal 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nature);
        const QJsonObject sheet =
            openpyxlDump(exported(c.nature, c.nature))["sheets"].toArray()[0].toObject();
        EXPECT_EQ(value(sheet["cells"].toObject(), c.totalCell), "合计");
        const QJsonObject heights = sheet["heights"].toObject();
        // Checks three rows past the last high one. For 议价, rows 5-10 must be 20 high and rows
        // 11-13 not. For the reserve nature, rows 5-11 are high and rows 12-14 are not.
        for (int row = 5; row <= c.lastHigh + 3; ++row)
            EXPECT_EQ(heights[QString::number(row)].toDouble() == 20, row <= c.lastHigh) << row;
    }
}

TEST_F(DayStatementExport, ExportFromTheReportRecalculates) {
    const QString path = exported("议价", "日结单");
    // The export itself needs no LibreOffice; only the recalculation check is skipped when soffice
    // is not on PATH.
    if (QProcess::execute("sh", {"-c", "command -v soffice >/dev/null"}) != 0)
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    const QStringList rows = recalculated(path, dir.path());
    ASSERT_GE(rows.size(), 8) << rows.join('\n').toStdString();
    // Row 5: 三等 at 16 % with 让水 1 on 25900 kg, row 6: 二等; rows 7-8 the grades; row 9 the totals.
    EXPECT_EQ(rows[4].split(',').value(9).toStdString(), "310.8")
        << rows[4].toStdString(); // 1 * 1.2 * 25900 / 100
    EXPECT_EQ(rows[6].split(',').value(9).toStdString(), "310.8") << rows[6].toStdString(); // SUMIF of 三等
    // Column indices are zero-based: 0 is A, 6 is G, 10 is K and 16 is Q. Texts come quoted in
    // this CSV while numbers do not, hence the quotes around 合计.
    const QStringList totals = rows[8].split(',');
    EXPECT_EQ(totals.value(0).toStdString(), "\"合计\"") << rows[8].toStdString();
    EXPECT_EQ(totals.value(6).toStdString(), "45900");                             // G: net weight
    EXPECT_EQ(totals.value(10).toStdString(), "44967.2") << rows[8].toStdString(); // K: I - J
    EXPECT_EQ(totals.value(16).toStdString(), "3");                                // Q: trucks
}

} // namespace
