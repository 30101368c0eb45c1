// The shipped templates: every object the print routines fill is there, field references name the
// routine's dataset, and everything lies on the paper.
#include "report/prepared_report.h"
#include "report/report.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace zv::report;

// Templates are read from the source tree that ZV_SOURCE_DIR points to, not from a program folder.
QString templateFolder() {
    return QDir(qEnvironmentVariable("ZV_SOURCE_DIR")).filePath("hestova/qz/print");
}

// Any column exists: only references to another dataset stay unresolved.
class AnyColumns : public RowSource {
public:
    // One row in which every column name resolves to index 0 and every cell reads "1".
    int rowCount() const override { return 1; }
    int columnIndex(const QString&) const override { return 0; }
    QString text(int, int) const override { return "1"; }
};

struct Expected {
    QString file;
    QString dataset;
    QStringList present;
    QStringList absent;
};

// Adds the "_2" name of each object for the second copy, e.g. {"mMZ"} becomes {"mMZ", "mMZ_2"}.
QStringList withSecondCopy(const QStringList& names) {
    QStringList result = names;
    for (const QString& name : names)
        result << name + "_2";
    return result;
}

// Builds the expected objects for every shipped template. The step templates are built from nature
// and step: 1 or 2, then 1, 2, 3 or 32. Objects that only the inbound print fills must be absent
// from the outbound and other-inbound step templates.
std::vector<Expected> expectedTemplates() {
    std::vector<Expected> result;
    const QStringList common = {"mCorp1", "memo1", "mRand", "mTime", "mDanjia", "mDanwei"};
    const QStringList inboundOnly = {"mKZ", "mYFK", "mSKZ", "mCZ", "mBZDJ"};
    // Objects by step: 1 entry, 2 second step, 3 last step; "32" reprints the tare weighing.
    const auto weights = [](const QString& step, const QString& tareStep, const QStringList& second) {
        // The tare reprint "32" takes the weights of the flow's tare step: "3" for inbound and
        // other-inbound, "2" for outbound. So out检质检斤凭证232.fr3 expects the common names plus mPZ
        // only.
        const QString s = step == "32" ? tareStep : step;
        return s == "3" ? QStringList{"mMZ", "mPZ", "mJZ"} : s == "2" ? second : QStringList{};
    };
    for (const QString nature : {"1", "2"}) {
        for (const QString step : {"1", "2", "3", "32"}) {
            const QString number = nature + step;
            QStringList inbound = common + weights(step, "3", {"mMZ"});
            if (nature == "1")
                inbound << "mBZDJ";
            // Both "3" and "32" start with "3". For example, 检质检斤凭证232.fr3 expects mMZ, mPZ, mJZ,
            // mSKZ, mCZ, mYFK and mKZ on top of the common names.
            if (step.startsWith("3"))
                inbound << "mSKZ"
                        << "mCZ"
                        << "mYFK";
            if (step.startsWith("3") && nature == "2")
                inbound << "mKZ";
            result.push_back({"检质检斤凭证" + number + ".fr3", "jzjj", inbound, {}});
            // Outbound: the empty truck is weighed first.
            result.push_back({"out检质检斤凭证" + number + ".fr3", "jzjj",
                              common + weights(step, "2", {"mPZ"}), inboundOnly});
            result.push_back({"other检质检斤凭证" + number + ".fr3", "jzjj",
                              common + weights(step, "3", {"mMZ"}), inboundOnly});
        }
    }
    result.push_back({"检质检斤凭证12new.fr3",
                      "jzjj",
                      withSecondCopy({"mMZ", "mLRY", "mJYY", "mMZY", "mTime"}),
                      {"mRand", "mCorp1"}});

    // Each of the four groups adds eight digit boxes from mFen to mShiWan, e.g. mFen1 and
    // mShiWan3, so the settlement templates carry 32 box names on top of the 16 listed here.
    QStringList settlement = {"memoCorp2", "memoXCFL",  "mSFKJ", "mDanwei", "mSKL",    "mKLHJZ",
                              "mMZ",       "mPZ",       "mJZ",   "mKZ",     "mDanjia", "mBZDJ",
                              "mBZDJxx",   "mDanjiaxx", "mRand", "mSFK"};
    for (const QString group : {"1", "2", "5", "3"}) {
        for (const QString unit : {"Fen", "Jiao", "Yuan", "Shi", "Bai", "Qian", "Wan", "ShiWan"})
            settlement << "m" + unit + group;
    }
    for (const QString file : {"结算凭证1.fr3", "结算凭证2.fr3"})
        result.push_back({file, "rkjs", settlement + QStringList{"memoTaxNo"}, {}});
    result.push_back({"结算凭证1new.fr3",
                      "rkjs",
                      withSecondCopy(settlement + QStringList{"mJYY", "mMZY", "mPZY", "mJSY"}),
                      {"memoTaxNo"}});
    // test.fr3 needs no named objects; an empty dataset name is bound as rDBRK in the check below.
    result.push_back({"test.fr3", "", {}, {}});

    // Day statistics sheets, printed from a one-row dataset "rDBRK".
    const QStringList sheet = {"mCorp", "mPM", "mXZ", "mTime", "mlasttime", "mPrint"};
    const QStringList tonnage = {"mCS", "mJZ", "mGLJZ", "mPJSF"};
    const QStringList inboundDay = sheet + tonnage + QStringList{"mYFK", "mSFK", "mSKL", "mKZSF", "mDanwei"};
    result.push_back({"入库统计.fr3", "", inboundDay + QStringList{"mXCF", "mCZKZ"}, {}});
    result.push_back({"入库统计1.fr3", "", inboundDay, {"mXCF", "mCZKZ"}});
    result.push_back({"出库统计.fr3", "", sheet + tonnage, {"mCS2", "mYFK", "mDanwei"}});
    QStringList otherDay = sheet + tonnage;
    // The other-inbound day sheet repeats the tonnage names with the suffixes 2 and 3, e.g. mCS2
    // and mPJSF3.
    for (const char* suffix : {"2", "3"})
        for (const QString& name : tonnage)
            otherDay << name + suffix;
    result.push_back({"外购统计.fr3", "", otherDay, {"mYFK"}});
    return result;
}

// The paper rectangle from the origin with the page margins removed.
QRectF printable(const PageTemplate& page) {
    return QRectF(QPointF(0, 0), page.size).marginsRemoved(page.margins);
}

// A line is normalised because its end points may come in any order; any object that is neither a
// line nor a text is read as a picture.
QRectF bounds(const ReportObject& object) {
    if (const auto* line = std::get_if<LineObject>(&object))
        return QRectF(line->from, line->to).normalized();
    if (const auto* text = std::get_if<TextObject>(&object))
        return text->rect;
    return std::get<PictureObject>(object).rect;
}

// Each listed template must load, carry its present names and lack its absent ones, and prepare to
// exactly one page with no unresolved references. Every .fr3 in the folder must also be listed.
TEST(VoucherTemplatesTest, EveryTemplateCarriesItsObjects) {
    std::set<QString> listed;
    for (const Expected& e : expectedTemplates()) {
        SCOPED_TRACE(e.file.toStdString());
        listed.insert(e.file);
        Report report;
        ASSERT_TRUE(report.loadFromFile(QDir(templateFolder()).filePath(e.file)));
        for (const QString& name : e.present)
            EXPECT_NE(report.findText(name), nullptr) << "missing " << name.toStdString();
        for (const QString& name : e.absent)
            EXPECT_EQ(report.findText(name), nullptr) << "unexpected " << name.toStdString();

        // With AnyColumns bound under the expected dataset name, an unresolved reference can only
        // point to another dataset.
        report.bindDataset(e.dataset.isEmpty() ? "rDBRK" : e.dataset, std::make_shared<AnyColumns>());
        const PreparedReport prepared = report.prepare();
        EXPECT_EQ(prepared.pages.size(), 1u);
        EXPECT_TRUE(prepared.unresolved.isEmpty()) << prepared.unresolved.join(' ').toStdString();
    }
    // Nothing in the folder that the table does not know.
    for (const QString& file : QDir(templateFolder()).entryList({"*.fr3"}, QDir::Files))
        EXPECT_TRUE(listed.count(file)) << "unlisted template " << file.toStdString();
}

// Each object has to fit within the printable width and within its band's height. Named text
// objects in the same band must not intersect, and the band heights together must fit the
// printable height. The 1e-9 allows for floating-point rounding.
TEST(VoucherTemplatesTest, ObjectsLieOnThePaperWithoutOverlapping) {
    for (const QString& file : QDir(templateFolder()).entryList({"*.fr3"}, QDir::Files)) {
        SCOPED_TRACE(file.toStdString());
        QFile in(QDir(templateFolder()).filePath(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const ReportTemplate t = parseTemplate(in.readAll(), file, templateFolder());
        for (const PageTemplate& page : t.pages) {
            double height = 0;
            for (const Band& band : page.bands) {
                std::vector<QRectF> named;
                for (const ReportObject& object : band.objects) {
                    const QRectF box = bounds(object);
                    EXPECT_LE(box.right(), printable(page).width() + 1e-9);
                    EXPECT_LE(box.bottom(), band.height + 1e-9);
                    const auto* text = std::get_if<TextObject>(&object);
                    // Lines, pictures and unnamed texts are only kept on the paper; they are not
                    // checked for overlap.
                    if (!text || text->name.isEmpty())
                        continue;
                    for (const QRectF& other : named)
                        EXPECT_FALSE(other.intersects(box)) << text->name.toStdString() << " overlaps";
                    named.push_back(box);
                }
                height += band.height;
            }
            EXPECT_LE(height, printable(page).height() + 1e-9);
        }
    }
}

// The designer writes every shipped template back as it read it.
TEST(VoucherTemplatesTest, EveryTemplateSurvivesTheDesignersSave) {
    // Round trip: each template is written with writeTemplate, parsed again, and compared with the
    // loaded template, so the writer must keep everything the parser reads.
    const QDir folder(templateFolder());
    const QStringList files = folder.entryList({"*.fr3"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        Report report;
        ASSERT_TRUE(report.loadFromFile(folder.filePath(file)));
        const QByteArray written = writeTemplate(report.reportTemplate(), folder.path());
        EXPECT_TRUE(parseTemplate(written, file, folder.path()) == report.reportTemplate())
            << file.toStdString();
    }
}

} // namespace
