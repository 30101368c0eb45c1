/*
 * Tests the template layer directly: parsing XML into pages, bands and objects, and rejecting bad
 * input with errors that name the file and line. It also covers resolving [dataset.field]
 * references in texts, writing templates back out and saving them to disk. parseTemplate takes the
 * bytes, a file name used in errors and a base folder that picture paths are resolved against.
 * writeTemplate takes the same folder to make those paths relative again. The round-trip tests
 * compare whole templates with ==, so any field that is read but not written, or written
 * differently, shows up.
 */
#include "report/prepared_report.h"
#include "report/report_error.h"
#include "report/report_template.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv::report {
namespace {

using testing::HasSubstr;
using testing::Not;

// Covers an inherited report font, margins that differ per side, a two-sided frame with a width, a
// number format, a dashed line and a picture with a relative path.
const QByteArray richXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" font="WenQuanYi Zen Hei" font-size="11">
  <page width="210" height="148" left="12" top="8" right="12" bottom="8">
    <band kind="title" height="30">
      <text name="mCorp1" x="0" y="0" width="186" height="10" font-size="16" bold="true" align="center"/>
      <text x="0" y="12" width="30" height="7" frame="left,bottom" frame-width="0.3" valign="top" wrap="true"
            format="#,##0">毛重 [jzjj."毛重"]</text>
      <line x1="0" y1="20" x2="186" y2="20" width="0.4" style="dash"/>
      <picture name="logo" x="0" y="0" width="20" height="20" file="pic/logo.png"/>
    </band>
    <band kind="data" height="6"/>
  </page>
</report>)";

TEST(TemplateTest, ReadsPagesBandsAndObjects) {
    const ReportTemplate t = parseTemplate(richXml, "t.fr3", "/opt/qz/print");
    ASSERT_EQ(t.pages.size(), 1u);
    const PageTemplate& page = t.pages[0];
    EXPECT_EQ(page.size, QSizeF(210, 148));
    // Margins are read as left, top, right, bottom, the same order QMarginsF takes.
    EXPECT_EQ(page.margins, QMarginsF(12, 8, 12, 8));
    ASSERT_EQ(page.bands.size(), 2u);
    EXPECT_EQ(page.bands[1].kind, BandKind::Data);
    const auto& objects = page.bands[0].objects;
    ASSERT_EQ(objects.size(), 4u);

    const auto& title = std::get<TextObject>(objects[0]);
    EXPECT_EQ(title.name, "mCorp1");
    EXPECT_EQ(title.font.pointSize, 16);
    EXPECT_TRUE(title.font.bold);
    EXPECT_EQ(title.hAlign, HAlign::Center);
    // Attributes a text leaves out take their defaults, which means no frame here.
    EXPECT_EQ(title.frame, FrameNone);

    const auto& caption = std::get<TextObject>(objects[1]);
    // The caption names no font, so it inherits the report's family and size 11.
    EXPECT_EQ(caption.font.family, "WenQuanYi Zen Hei");
    EXPECT_EQ(caption.font.pointSize, 11);
    EXPECT_EQ(caption.frame, FrameLeft | FrameBottom);
    EXPECT_EQ(caption.vAlign, VAlign::Top);
    EXPECT_TRUE(caption.wordWrap);
    EXPECT_EQ(caption.format, "#,##0");
    // Parsing keeps the field reference as written, quotes included.
    EXPECT_EQ(caption.text, QString::fromUtf8("毛重 [jzjj.\"毛重\"]"));
    EXPECT_EQ(caption.rect, QRectF(0, 12, 30, 7));

    EXPECT_TRUE(std::get<LineObject>(objects[2]).dashed);
    // The relative file attribute is joined to the base folder, so pic/logo.png becomes
    // /opt/qz/print/pic/logo.png.
    EXPECT_EQ(std::get<PictureObject>(objects[3]).file, "/opt/qz/print/pic/logo.png");
}

TEST(TemplateTest, RejectsMalformedTemplatesNamingFileAndLine) {
    // In the margins case, 120 + 100 = 220 mm exceeds the 210 mm width. In the empty-box case, the
    // text has zero width.
    const char* cases[] = {
        "<report><page width='210' height='148'><band height='10'><text x='1' y='1' width='1' "
        "height='1' "
        "colour='red'/></band></page></report>", // unknown attribute
        "<report><page width='210' height='148'><band "
        "height='10'><circle/></band></page></report>",      // unknown element
        "<report><page width='abc' height='148'/></report>", // not a number
        "<report><page width='210' height='148'><band kind='header' "
        "height='10'/></page></report>", // unknown kind
        "<report><page width='210' height='148'><band height='10'><text x='1' y='1' width='0' "
        "height='1'/>"
        "</band></page></report>",                                                  // empty box
        "<report><page width='210' height='148' left='120' right='100'/></report>", // margins
                                                                                    // wider than
                                                                                    // paper
        "<report/>",                                                                // no page
        "<report><page width='210' height='148'>",                                  // truncated
        "<voucher/>",                                                               // wrong root
        "<report version='2'><page width='210' height='148'/></report>",            // unknown version
    };
    for (const char* xml : cases) {
        try {
            parseTemplate(xml, "bad.fr3", "/");
            ADD_FAILURE() << "accepted: " << xml;
        } catch (const ReportError& error) {
            // Every error carries the file name passed in and the line marker, even for a
            // truncated file or a wrong root.
            EXPECT_THAT(error.what(), HasSubstr("bad.fr3")) << xml;
            EXPECT_THAT(error.what(), HasSubstr("行")) << xml;
        }
    }
}

TEST(TemplateTest, RefusesNonFiniteNumbersNamingTheObject) {
    // 1e999 overflows a double to infinity, so it is refused just like inf.
    for (const char* value : {"nan", "inf", "-inf", "NaN", "1e999"}) {
        const std::string xml = std::string("<report><page width='210' height='148'><band height='10'>"
                                            "<text name='mMZ' x='1' y='1' width='") +
                                value + "' height='5'/></band></page></report>";
        try {
            parseTemplate(QByteArray::fromStdString(xml), "bad.fr3", "/");
            ADD_FAILURE() << "accepted: " << value;
        } catch (const ReportError& error) {
            // The message names the object's kind and name and the attribute that holds the bad
            // value.
            EXPECT_THAT(error.what(), HasSubstr("text mMZ的属性 width")) << value;
        }
    }
}

TEST(TemplateTest, ResolvesFieldReferences) {
    // Row 0 holds whole numbers and a text, and row 1 holds a negative decimal and an empty text.
    const RowTable rows({"凭证号", "毛重", "收购性质"}, {{"1024", "31250", "议价"}, {"1025", "-1234.5", ""}});
    struct Case {
        const char* text;
        const char* format;
        int row;
        const char* expected;
    };
    // Quotes around the field are optional, and the dataset name compares without case (JZJJ). A
    // format applies only to values that read as numbers, and row -1 gives an empty result without
    // listing the reference. Bracketed text that isn't a single dataset.field, such as [plain
    // text] or [a.b.c], is left alone.
    const Case cases[] = {
        {"No.[jzjj.\"凭证号\"]", "", 0, "No.1024"},
        {"[jzjj.凭证号]/[JZJJ.\"收购性质\"]", "", 0, "1024/议价"},
        {"[jzjj.\"毛重\"] kg", "#,##0", 0, "31,250 kg"},
        {"[jzjj.\"毛重\"]", "#,##0.00", 1, "-1,234.50"},
        {"[jzjj.\"收购性质\"]", "#,##0", 0, "议价"}, // text is not formatted
        {"[jzjj.\"毛重\"]", "", -1, ""},             // no row: empty
        {"[plain text] [a.b.c]", "", 0, "[plain text] [a.b.c]"},
    };
    for (const Case& c : cases) {
        QStringList unresolved;
        EXPECT_EQ(resolveFields(QString::fromUtf8(c.text), c.format, "jzjj", &rows, c.row, unresolved),
                  QString::fromUtf8(c.expected))
            << c.text;
        EXPECT_TRUE(unresolved.isEmpty()) << c.text;
    }

    QStringList unresolved;
    // References to another dataset, or to a column the table lacks, are dropped from the output
    // and listed in unresolved in order of appearance.
    EXPECT_EQ(resolveFields("a[rkjs.\"凭证号\"]b[jzjj.\"皮重\"]c", {}, "jzjj", &rows, 0, unresolved), "abc");
    EXPECT_EQ(unresolved, QStringList({"[rkjs.\"凭证号\"]", "[jzjj.\"皮重\"]"}));
}

TEST(TemplateTest, WritesWhatItReadsBack) {
    ReportTemplate t = parseTemplate(richXml, "t.fr3", "/opt/qz/print");
    auto& caption = std::get<TextObject>(t.pages[0].bands[0].objects[1]);
    // The angle bracket, ampersand, quotes, newline and leading and trailing spaces must all
    // survive writing and parsing again.
    caption.text = "a < b & \"c\"\n  第二行 ";
    caption.font = {"Noto Sans CJK SC", 9.5, true, true};
    caption.hAlign = HAlign::Right;
    caption.vAlign = VAlign::Bottom;
    // Fractional sizes and positions check that numbers are written without loss.
    caption.rect = {1.25, 2.5, 30.75, 7};
    const QByteArray written = writeTemplate(t, "/opt/qz/print");
    const ReportTemplate back = parseTemplate(written, "t.fr3", "/opt/qz/print");
    EXPECT_TRUE(back == t) << written.toStdString();
    // Writing the parsed copy gives the same bytes, so the output stays stable across repeated
    // saves.
    EXPECT_EQ(writeTemplate(back, "/opt/qz/print"), written);
    // The picture path is written relative to the base folder again.
    EXPECT_THAT(written.toStdString(), HasSubstr("file=\"pic/logo.png\""));
    // Defaults are left out; the report's font is kept for the texts that name none.
    EXPECT_THAT(written.toStdString(), HasSubstr("font=\"WenQuanYi Zen Hei\" font-size=\"11\""));
    EXPECT_THAT(written.toStdString(), Not(HasSubstr("valign=\"center\"")));
}

TEST(TemplateTest, SavingReplacesTheFileOnlyWithATemplateThatReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("凭证.fr3");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(richXml);
    file.close();

    ReportTemplate t = parseTemplate(richXml, path, dir.path());
    t.pages[0].bands[0].height = 44;
    // The edited band height reaches the file, as the reparse below shows.
    saveTemplateFile(t, path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(parseTemplate(file.readAll(), path, dir.path()) == t);
    file.close();
    // These are the bytes expected on disk after the failed saves below.
    const QByteArray saved = writeTemplate(t, dir.path());

    ReportTemplate empty; // no page: cannot be read back
    // A template without a page would fail its own parse, as <report/> does above, so the save is
    // refused and the file keeps its content.
    EXPECT_THROW(saveTemplateFile(empty, path), ReportError);
    // A missing folder fails the same way.
    EXPECT_THROW(saveTemplateFile(t, dir.filePath("missing/凭证.fr3")), ReportError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    // Failed saves leave no extra file next to the template.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"凭证.fr3"}); // no temporary file left
}

} // namespace
} // namespace zv::report
