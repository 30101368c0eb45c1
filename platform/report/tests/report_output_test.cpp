/*
 * Checks Report's path from a template file to a PDF: loading, binding one-row and many-row
 * tables, setting named texts, preparing pages, printing into a spool folder, exporting and
 * previewing. Each test works in its own temporary folder, with SetUp pointing the print target at
 * a spool subfolder and TearDown clearing it. PDFs are read back with the pdftotext and pdfinfo
 * helpers, so the checks see what was actually written. The failure tests also confirm that errors
 * arrive as ReportError and that no output file is left behind.
 */
#include "pdf_text.h"
#include "report/print_target.h"
#include "report/report.h"
#include "report/report_error.h"
#include "report/report_preview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv::report {
namespace {

using testing::HasSubstr;
using testing::Not;

// mCorp1 and mRand start empty and mMZ starts as the literal 0. Tests fill them by name on an A5
// landscape page.
const char* voucherXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="210" height="148" left="10" top="10" right="10" bottom="10">
    <band kind="title" height="40">
      <text name="mCorp1" x="0" y="0" width="190" height="10" font-size="16" bold="true" align="center"/>
      <text x="0" y="12" width="30" height="7" frame="all">凭证号</text>
      <text x="30" y="12" width="40" height="7" frame="all">[jzjj."凭证号"]</text>
      <text x="0" y="20" width="30" height="7" frame="all">毛重</text>
      <text name="mMZ" x="30" y="20" width="40" height="7" frame="all" align="right">0</text>
      <text name="mRand" x="120" y="20" width="40" height="7"/>
      <line x1="0" y1="30" x2="190" y2="30"/>
    </band>
  </page>
</report>)";

// The data band repeats once per row of dataset t, and the summary band comes once after the rows.
const char* listXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="210" height="148" left="10" top="10" right="10" bottom="10">
    <band kind="title" height="12"><text x="0" y="0" width="190" height="10">名单</text></band>
    <band kind="data" height="10">
      <text x="0" y="0" width="60" height="8">行[t."n"]</text>
      <text x="60" y="0" width="60" height="8" format="#,##0.00">[t."amount"]</text>
    </band>
    <band kind="summary" height="10"><text x="0" y="0" width="190" height="8">末行[t."n"]</text></band>
  </page>
</report>)";

class ReportOutputTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setPrintTarget({{}, dir_.filePath("spool")});
    }
    void TearDown() override { setPrintTarget({}); }

    QString writeTemplate(const QString& name, const char* xml) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // Uses EXPECT because ASSERT can't be used in a function that returns a value. A failed
        // open still marks the test failed.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
        return path;
    }

    static std::shared_ptr<RowTable> voucherRow() {
        return std::make_shared<RowTable>(QStringList{"凭证号", "毛重"},
                                          std::vector<QStringList>{{"1024", "31250"}});
    }

    QTemporaryDir dir_;
};

TEST_F(ReportOutputTest, PrintsNamedObjectsAndFieldsToPdf) {
    Report report;
    ASSERT_TRUE(report.loadFromFile(writeTemplate("检质检斤凭证21.fr3", voucherXml)));
    report.bindDataset("jzjj", voucherRow());
    // setText reports whether an object with that name exists. mYFK isn't in the template, so
    // setText returns false and creates nothing.
    EXPECT_TRUE(report.setText("mCorp1", "城南分库"));
    ASSERT_NE(report.findText("mmz"), nullptr); // names compare without letter case
    // findText returns a writable object, so a text can also be set directly.
    report.findText("mMZ")->text = "31,250";
    EXPECT_FALSE(report.setText("mYFK", "1.00"));
    EXPECT_EQ(report.findText("mYFK"), nullptr);
    EXPECT_EQ(report.findText(""), nullptr);

    const QString path = report.print();
    // Spool files are named after the template's base name followed by an underscore and a suffix.
    EXPECT_TRUE(path.startsWith(dir_.filePath("spool/检质检斤凭证21_"))) << path.toStdString();
    const QString text = pdfText(path);
    EXPECT_THAT(text.toStdString(), HasSubstr("城南分库"));
    EXPECT_THAT(text.toStdString(), HasSubstr("凭证号"));
    EXPECT_THAT(text.toStdString(), HasSubstr("1024"));
    EXPECT_THAT(text.toStdString(), HasSubstr("31,250"));
    // 210 x 148 mm at 72 pt per 25.4 mm comes to about 595 x 420 pt.
    EXPECT_THAT(pdfInfo(path).toStdString(), HasSubstr("595 x 420 pts")); // A5 landscape

    // A second print gets a file of its own.
    EXPECT_NE(report.print(), path);
    // Two prints produce two spool files, so nothing is overwritten.
    EXPECT_EQ(QDir(dir_.filePath("spool")).entryList(QDir::Files).size(), 2);
}

TEST_F(ReportOutputTest, RepeatsDataBandPerRowOverPages) {
    std::vector<QStringList> rows;
    // Row i has n = i and amount = i x 1000.5 with one decimal. For example, row 11 is 11005.5,
    // which the #,##0.00 format shows as 11,005.50.
    for (int i = 1; i <= 15; ++i)
        rows.push_back({QString::number(i), QString::number(i * 1000.5, 'f', 1)});
    Report report;
    ASSERT_TRUE(report.loadFromFile(writeTemplate("list.fr3", listXml)));
    report.bindDataset("t", std::make_shared<RowTable>(QStringList{"n", "amount"}, rows));

    const PreparedReport prepared = report.prepare();
    // 148 mm minus the 10 + 10 margins leaves 128 mm. The title plus 11 rows takes 12 + 110 = 122
    // mm, and a 12th row would reach 132 mm.
    EXPECT_EQ(prepared.pages.size(), 2u); // 128 mm of paper: title + 11 rows, then 4 rows + summary
    // Every [t."…"] reference matched a column.
    EXPECT_TRUE(prepared.unresolved.isEmpty());

    const QString path = dir_.filePath("list.pdf");
    report.exportPdf(path);
    // pdftotext separates pages with form feeds, and SkipEmptyParts drops any empty piece.
    const QStringList pages = pdfText(path).split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    // The trailing space keeps 行1 from matching 行10 to 行15, relying on the spaces -layout puts
    // between columns.
    EXPECT_THAT(pages[0].toStdString(), HasSubstr("行1 "));
    EXPECT_THAT(pages[0].toStdString(), HasSubstr("11,005.50"));
    EXPECT_THAT(pages[0].toStdString(), Not(HasSubstr("行12")));
    EXPECT_THAT(pages[1].toStdString(), HasSubstr("行15"));
    EXPECT_THAT(pages[1].toStdString(), HasSubstr("15,007.50"));
    // The summary band's reference resolves against the last row, 15.
    EXPECT_THAT(pages[1].toStdString(), HasSubstr("末行15"));
}

TEST_F(ReportOutputTest, MissingTemplateWritesNothing) {
    Report report;
    report.bindDataset("jzjj", voucherRow());
    EXPECT_THROW(report.prepare(), ReportError); // nothing loaded yet

    const QString missing = dir_.filePath("检质检斤凭证99.fr3");
    // A missing file is reported by returning false, not by throwing.
    EXPECT_FALSE(report.loadFromFile(missing));
    EXPECT_FALSE(report.isLoaded());
    EXPECT_FALSE(report.setText("mCorp1", "x"));
    try {
        report.print();
        ADD_FAILURE() << "printed without a template";
    } catch (const ReportError& error) {
        // The error names the template that failed to load, so the report keeps the path it was
        // asked to load.
        EXPECT_THAT(error.what(), HasSubstr("检质检斤凭证99.fr3"));
    }
    EXPECT_THROW(report.exportPdf(dir_.filePath("out.pdf")), ReportError);
    EXPECT_FALSE(QFile::exists(dir_.filePath("out.pdf")));
    // The failed print left nothing in the spool folder.
    EXPECT_TRUE(QDir(dir_.filePath("spool")).entryList(QDir::Files).isEmpty());

    // A malformed file is an error too, and leaves the report empty.
    ASSERT_TRUE(report.loadFromFile(writeTemplate("ok.fr3", voucherXml)));
    // The failed load also drops the template loaded just before it.
    EXPECT_THROW(report.loadFromFile(writeTemplate("bad.fr3", "<report><page")), ReportError);
    EXPECT_FALSE(report.isLoaded());

    report.clear();
    // clear also forgets the bound dataset name.
    EXPECT_TRUE(report.datasetName().isEmpty());
}

TEST_F(ReportOutputTest, UnwritableTargetFailsWithoutAFile) {
    Report report;
    ASSERT_TRUE(report.loadFromFile(writeTemplate("v.fr3", voucherXml)));
    try {
        report.exportPdf(dir_.filePath("no/such/folder/v.pdf"));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ReportError& error) {
        // The reason is the user's words, not Qt's English.
        EXPECT_THAT(error.what(), HasSubstr("文件夹不存在"));
        EXPECT_THAT(error.what(), Not(HasSubstr("No such")));
    }

    // A plain file called blocked makes blocked/spool impossible to create, so printing there must
    // throw.
    QFile blocker(dir_.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    setPrintTarget({{}, dir_.filePath("blocked/spool")});
    EXPECT_THROW(report.print(), ReportError);
}

TEST_F(ReportOutputTest, PreviewShowsThePreparedPages) {
    Report report;
    ASSERT_TRUE(report.loadFromFile(writeTemplate("test.fr3", voucherXml)));
    report.bindDataset("jzjj", voucherRow());
    int pages = -1;
    QString title;
    // The zero-delay timer fires inside the modal loop that preview starts. It finds the dialog as
    // the active modal widget, records it and rejects it so preview returns.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        pages = preview->pageCount();
        title = preview->windowTitle();
        preview->reject();
    });
    report.preview(nullptr);
    EXPECT_EQ(pages, 1);
    // The title uses the template name without its .fr3 suffix.
    EXPECT_EQ(title, "预览 - test");

    // Through the program's modal runner.
    QString shown;
    // With a runner, preview hands the dialog to it. Returning 0 without showing the dialog is
    // enough to finish.
    report.preview(nullptr, [&](QDialog& dialog) {
        shown = dialog.objectName();
        return 0;
    });
    EXPECT_EQ(shown, "ReportPreview");
}

} // namespace
} // namespace zv::report
