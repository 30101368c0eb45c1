#include "excel/internal.h"
#include "excel/testing/crafted_zip.h"
#include "excel/testing/openpyxl.h"
#include "excel/xlsx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace zv::excel;
using zv::excel::testing::dumpedSheet;
using zv::excel::testing::openpyxlDump;
using zv::excel::testing::openpyxlEdit;
using zv::excel::testing::writeZipStating;

std::string str(const QString& text) {
    return text.toStdString();
}

TEST(Xlsx, ColumnNames) {
    const std::pair<int, const char*> cases[] = {{1, "A"},   {2, "B"},   {26, "Z"},   {27, "AA"},
                                                 {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [n, name] : cases)
        EXPECT_EQ(str(columnName(n)), name) << n;
}

class Files : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The formatting an export applies, as openpyxl sees it.
TEST_F(Files, WrittenFormatsReadByOpenpyxl) {
    Workbook book;
    Worksheet& sheet = book.addSheet("收支统计报表");
    sheet.setFontSize(10);
    sheet.setRowBold(1);
    sheet.setColumnNumberFormat(1, "@");
    sheet.setColumnNumberFormat(2, "#,##0_ ");
    sheet.setColumnNumberFormat(3, "￥#,##0.00");
    sheet.setValue(1, 1, "原粮品名");
    sheet.setValue(1, 2, "净重(公斤)");
    sheet.setValue(1, 3, "应付款");
    sheet.setValue(2, 1, "0123");
    sheet.setValue(2, 2, "12345");
    sheet.setValue(2, 3, "1234.5");
    sheet.setValue(3, 1, "玉米");
    sheet.setValue(3, 2, "-7");
    sheet.setValue(3, 3, "");
    sheet.autoFitColumns(1, 3);
    sheet.setHorizontalAlignment(1, 3, HAlign::Center);
    sheet.setThinBorders({1, 1, 3, 3});
    sheet.setRowHeight(1, 3, 24);
    sheet.pageSetup() = {true, 1, 200};
    book.save(path("out.xlsx"));

    const QJsonObject ws = dumpedSheet(openpyxlDump(path("out.xlsx")), "收支统计报表");
    ASSERT_FALSE(ws.isEmpty());
    const QJsonObject cells = ws["cells"].toObject();
    struct Expect {
        const char* cell;
        const char* type;
        const char* format;
        bool bold;
    };
    const Expect expected[] = {{"A1", "s", "@", true},          {"B1", "s", "#,##0_ ", true},
                               {"C1", "s", "￥#,##0.00", true}, {"A2", "s", "@", false},
                               {"B2", "n", "#,##0_ ", false},   {"C2", "n", "￥#,##0.00", false},
                               {"B3", "n", "#,##0_ ", false}};
    for (const auto& e : expected) {
        const QJsonObject c = cells[e.cell].toObject();
        EXPECT_EQ(str(c["type"].toString()), e.type) << e.cell;
        EXPECT_EQ(str(c["format"].toString()), e.format) << e.cell;
        EXPECT_EQ(c["bold"].toBool(), e.bold) << e.cell;
        EXPECT_EQ(c["size"].toDouble(), 10) << e.cell;
        EXPECT_TRUE(c["borders"].toBool()) << e.cell;
        EXPECT_EQ(str(c["align"].toString()), "center") << e.cell;
    }
    EXPECT_EQ(str(cells["A2"].toObject()["value"].toString()), "0123");
    EXPECT_EQ(cells["C2"].toObject()["value"].toDouble(), 1234.5);
    EXPECT_TRUE(cells["C3"].toObject()["borders"].toBool()); // an empty cell in the range
    for (const char* row : {"1", "2", "3"})
        EXPECT_EQ(ws["heights"].toObject()[row].toDouble(), 24) << row;
    const QJsonObject widths = ws["widths"].toObject();
    EXPECT_EQ(widths["A"].toDouble(), 10); // 原粮品名: four CJK characters
    EXPECT_EQ(widths["B"].toDouble(), 12); // 净重(公斤): 4 × 2 + 2
    EXPECT_GE(widths["C"].toDouble(), 11); // ￥1,234.50
    EXPECT_EQ(str(ws["orientation"].toString()), "landscape");
    EXPECT_TRUE(ws["fitToPage"].toBool());
    EXPECT_EQ(ws["fitToWidth"].toInt(), 1);
    EXPECT_EQ(ws["fitToHeight"].toInt(), 200);
}

TEST_F(Files, ReadsWhatOpenpyxlWrote) {
    zv::excel::testing::openpyxlMakeTemplate(path("template.xlsx"));
    Workbook book = Workbook::open(path("template.xlsx"));
    ASSERT_EQ(book.sheetCount(), 2);
    Worksheet* sheet = book.sheet("日报表");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(book.sheet("other"), &book.sheetAt(1)); // names regardless of case
    EXPECT_EQ(book.sheet("missing"), nullptr);

    EXPECT_EQ(str(sheet->cellText(1, 1)), "收购日报");
    EXPECT_EQ(str(sheet->cellText(1, 2)), "12.5");
    EXPECT_EQ(str(sheet->cellText(1, 3)), "3");
    EXPECT_EQ(str(sheet->cellText(1, 4)), "内联文本");
    EXPECT_EQ(sheet->kind(1, 3), CellKind::Number);
    EXPECT_EQ(str(sheet->formula(6, 7)), "SUM(G4:G5)");
    EXPECT_EQ(sheet->kind(6, 7), CellKind::Formula);
    EXPECT_EQ(str(book.sheetAt(1).cellText(1, 1)), "1");
    EXPECT_EQ(sheet->lastRow(), 6);
    ASSERT_EQ(sheet->mergedRanges().size(), 1u);
    EXPECT_EQ(sheet->mergedRanges()[0], (CellRange{6, 1, 6, 6}));
    EXPECT_TRUE(sheet->isBold(6, 1));
    EXPECT_EQ(sheet->fontSize(6, 1), 14);
    EXPECT_TRUE(sheet->hasThinBorders(6, 1));
    EXPECT_EQ(sheet->rowHeight(6), 30);
}

// Rows written into a template push its footer down with its merge, style, height and formulas.
TEST_F(Files, InsertedRowsMoveTheFooter) {
    zv::excel::testing::openpyxlMakeTemplate(path("template.xlsx"));
    Workbook book = Workbook::open(path("template.xlsx"));
    Worksheet& sheet = *book.sheet("日报表");
    for (int row = 5; row <= 7; ++row) {
        sheet.insertRow(row);
        sheet.setValue(row, 1, "明细");
        sheet.setValue(row, 7, QString::number(row));
    }
    EXPECT_EQ(str(sheet.formula(9, 7)), "SUM(G4:G8)");
    EXPECT_EQ(str(sheet.formula(9, 8)), "\"G6\"&\"行\"");
    book.save(path("filled.xlsx"));

    const QJsonObject ws = dumpedSheet(openpyxlDump(path("filled.xlsx")), "日报表");
    const QJsonObject cells = ws["cells"].toObject();
    EXPECT_EQ(str(cells["A9"].toObject()["value"].toString()), "合计");
    EXPECT_TRUE(cells["A9"].toObject()["bold"].toBool());
    EXPECT_EQ(cells["A9"].toObject()["size"].toDouble(), 14);
    EXPECT_EQ(str(cells["A9"].toObject()["fill"].toString()), "FFFFFF00");
    EXPECT_TRUE(cells["A9"].toObject()["borders"].toBool());
    EXPECT_EQ(str(cells["G9"].toObject()["value"].toString()), "=SUM(G4:G8)");
    EXPECT_EQ(cells["G7"].toObject()["value"].toDouble(), 7);
    EXPECT_EQ(cells["G8"].toObject()["value"].toDouble(), 100);
    EXPECT_EQ(ws["heights"].toObject()["9"].toDouble(), 30);
    EXPECT_EQ(ws["merges"].toArray(), QJsonArray{"A9:F9"});
    EXPECT_EQ(ws["widths"].toObject()["A"].toDouble(), 20); // the template's width survives
    EXPECT_EQ(str(Workbook::open(path("filled.xlsx")).sheet("日报表")->cellText(1, 4)), "内联文本");
}

// A template last saved by Excel: the markup of its namespaces stays declared, so that the filled
// workbook still reads as namespaced XML.
TEST_F(Files, ATemplateSavedByExcelIsFilledIntoAWellFormedWorkbook) {
    zv::excel::testing::openpyxlMakeTemplate(path("template.xlsx"));
    zv::excel::testing::addExcelMarkup(path("template.xlsx"));
    Workbook book = Workbook::open(path("template.xlsx"));
    Worksheet& sheet = *book.sheet("日报表");
    sheet.insertRow(5);
    sheet.setValue(5, 7, "42");
    book.save(path("filled.xlsx"));

    const QJsonObject ws = dumpedSheet(openpyxlDump(path("filled.xlsx")), "日报表");
    EXPECT_EQ(ws["cells"].toObject()["G5"].toObject()["value"].toDouble(), 42);
    EXPECT_EQ(str(ws["cells"].toObject()["G7"].toObject()["value"].toString()), "=SUM(G4:G6)");
}

TEST_F(Files, UnreadableFilesAreNamed) {
    QFile legacy(path("old.xls"));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    legacy.close();
    QFile broken(path("broken.xlsx"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04 not really a zip");
    broken.close();

    const std::pair<QString, const char*> cases[] = {
        {path("old.xls"), "旧的.xls格式"}, {path("broken.xlsx"), "已损坏"}, {path("none.xlsx"), "找不到"}};
    for (const auto& [file, reason] : cases) {
        try {
            Workbook::open(file);
            ADD_FAILURE() << str(file);
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(str(file)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
}

// A sheet whose XML breaks off inside a row is reported with that row of the sheet.
TEST_F(Files, ADamagedSheetIsReportedWithItsRow) {
    Workbook book;
    Worksheet& sheet = book.addSheet("县乡");
    for (int row = 1; row <= 4; ++row)
        sheet.setValue(row, 1, QString("第%1行").arg(row));
    book.save(path("damaged.xlsx"));
    std::vector<ZipEntry> entries = readZip(path("damaged.xlsx"));
    for (ZipEntry& entry : entries)
        if (entry.name == "xl/worksheets/sheet1.xml") {
            const qsizetype third = entry.data.indexOf("<row r=\"3\"");
            ASSERT_GT(third, 0);
            entry.data.insert(entry.data.indexOf("</c>", third), "<v>1</broken>");
        }
    writeZip(path("damaged.xlsx"), entries, false);
    const std::string report =
        "Excel文件“" + str(path("damaged.xlsx")) + "”中的工作表“县乡”已损坏（第3行）。";
    try {
        Workbook::open(path("damaged.xlsx"));
        ADD_FAILURE() << "opened a damaged sheet";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), report);
    }
    WorkbookReader reader(path("damaged.xlsx"));
    SheetRows rows = reader.rows("县乡");
    ASSERT_TRUE(rows.next() && rows.next());
    EXPECT_EQ(str(rows.cellText(1)), "第2行");
    try {
        rows.next();
        ADD_FAILURE() << "read a damaged row";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), report);
    }
}

TEST_F(Files, SaveReplacesAtomicallyAndPrivately) {
    Workbook book;
    book.addSheet("备份").setValue(1, 1, "密码");
    EXPECT_THROW(book.addSheet("备份"), Error);
    EXPECT_THROW(book.addSheet("a/b"), Error);
    QFile old(path("backup.xlsx"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    book.save(path("backup.xlsx"), Workbook::FileMode::Private);
    EXPECT_FALSE(QFileInfo(path("backup.xlsx")).permissions() & (QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(str(Workbook::open(path("backup.xlsx")).sheet("备份")->cellText(1, 1)), "密码");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
    EXPECT_THROW(book.save(path("missing/folder/x.xlsx")), Error);
}

// The files in the folder, each with its mode bits ("name 600").
QStringList filesWithModes(const QString& folder) {
    QStringList files;
    for (const QString& name :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        struct stat st {};
        ::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st);
        files << name + " " + QString::number(st.st_mode & 0777, 8);
    }
    return files;
}

// A private workbook's spools and temporaries are its owner's only from their first byte, whatever
// the umask.
TEST_F(Files, APrivateWorkbookIsPrivateWhileItIsWritten) {
    const mode_t umaskBefore = ::umask(022);
    QStringList seen;
    {
        WorkbookWriter writer(path("backup.xlsx"));
        writer.addSheet("用户表", {"@"});
        for (int i = 0; i < 30000; ++i)
            writer.addRow({"加密的密码" + QString::number(i)});
        seen = filesWithModes(dir.path());
        writer.save(Workbook::FileMode::Private, [&](double) { seen << filesWithModes(dir.path()); });
        EXPECT_EQ(filesWithModes(dir.path()), QStringList{"backup.xlsx 600"}); // its spool gone with the save
    }
    // Packed in many pieces, the sheet reads back whole.
    Workbook book = Workbook::open(path("backup.xlsx"));
    const Worksheet* sheet = book.sheet("用户表");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->lastRow(), 30000);
    EXPECT_EQ(str(sheet->cellText(30000, 1)), "加密的密码29999");
    ::umask(umaskBefore);
    seen.removeDuplicates();
    EXPECT_TRUE(seen.filter(QRegularExpression(R"(^\.spool-\w{6} )")).size() == 1) << str(seen.join(", "));
    EXPECT_TRUE(seen.filter(QRegularExpression(R"(^\.backup\.xlsx\.tmp\w{6} )")).size() == 1)
        << str(seen.join(", "));
    // No other file, libzip's own temporary neither: the workbook goes straight into ours.
    EXPECT_EQ(
        seen.filter(QRegularExpression(R"(^(\.spool-\w{6}|\.backup\.xlsx\.tmp\w{6}|backup\.xlsx) 600$)")),
        seen);
    EXPECT_EQ(filesWithModes(dir.path()), QStringList{"backup.xlsx 600"});
}

// A sheet whose packing cannot be written fails the save by the workbook's name, and so does a second
// save of the same writer once there is room again; nothing is left behind.
TEST_F(Files, ASheetThatCannotBeWrittenFailsTheSave) {
    struct Case {
        const char* name;
        QString target;
        bool diskFull;
        const char* reason;
    };
    const Case cases[] = {
        {"disk full", path("full.xlsx"), true, "磁盘空间不足或无法写入"},
        {"no such folder", path("missing/full.xlsx"), false, "不能在该文件夹中写文件"},
    };
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore() {
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, handler);
        }
    } restore{before, ::signal(SIGXFSZ, SIG_IGN)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookWriter writer(c.target);
        writer.addSheet("用户表", {"@"});
        const rlimit small{1 << 20, before.rlim_max};
        if (c.diskFull)
            ::setrlimit(RLIMIT_FSIZE, &small);
        for (int i = 0; i < 100000; ++i) // texts that pack to far more than the limit
            writer.addRow({QString::number(QRandomGenerator::global()->generate64(), 36)});
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                writer.save(Workbook::FileMode::Private);
                ADD_FAILURE() << "saved at attempt " << attempt;
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "无法保存Excel文件“" + str(c.target) + "”：" + c.reason);
            }
            ::setrlimit(RLIMIT_FSIZE, &before);
        }
    }
    EXPECT_EQ(filesWithModes(dir.path()), QStringList{});
}

// A private backup of `target` that a process of its own starts and that ends part way through its
// save, its writer noting its files in `record`.
void crashWhileSaving(const QString& target, const QString& record) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(022);
        WorkbookWriter writer(target, record);
        writer.addSheet("用户表", {"@"});
        for (int i = 0; i < 30000; ++i)
            writer.addRow({"加密的密码" + QString::number(i)});
        writer.save(Workbook::FileMode::Private, [](double done) {
            if (done > 0.2)
                ::_exit(3);
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
}

// What a writer that died left is cleared at the next backup into that folder: only the files it noted
// as its own, never those of a writer still at work, nor a user's files that look like them.
TEST_F(Files, LeftoversOfACrashAreClearedByTheNextBackup) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("record"));
    const QString record = path("record/written.txt");
    crashWhileSaving(path("crashed.xlsx"), record);
    const QStringList left = filesWithModes(dir.path());
    EXPECT_EQ(left.size(), 2) << str(left.join(", ")); // the spool and our temporary
    EXPECT_EQ(left.filter(QRegularExpression(" 600$")), left);

    const QStringList others{"notes.txt",          ".spool-notes",           ".spool-abcdef.txt",
                             ".plan.xlsx.tmp.old", "crashed.xlsx",           ".spool-ABC123",
                             ".report.xlsx.tmp",   ".report.xlsx.tmpQWERTY", ".report.xlsx.tmpQWERTY.ABCDEF"};
    for (const QString& other : others) {
        QFile file(path(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    WorkbookWriter working(path("working.xlsx"), record);
    working.addSheet("表", {});
    working.addRow({"1"});
    WorkbookWriter next(path("next.xlsx"), record);
    next.addSheet("表", {});
    next.addRow({"2"});
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(files.filter(QRegularExpression(R"(^\.spool-\w{6}$)")).size(), 3) << str(files.join(", "));
    EXPECT_EQ(files.filter(QRegularExpression(R"(\.tmp)")).size(), 4) << str(files.join(", "));
    for (const QString& other : others)
        EXPECT_TRUE(files.contains(other)) << str(other);
    working.save();
    EXPECT_EQ(str(Workbook::open(path("working.xlsx")).sheet("表")->cellText(1, 1)), "1");
}

// Writers that share a record clear what one of them left at the next backup into any folder. A file
// stays noted only while its writer is at work; one by a noted name that is no longer the file noted
// (here a link put in its place) is never touched.
TEST_F(Files, LeftoversOfACrashAreClearedByTheNextBackupElsewhere) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
    const QString record = path("written.txt");
    crashWhileSaving(path("a/crashed.xlsx"), record);
    const QStringList left = QDir(path("a")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    ASSERT_EQ(left.size(), 2) << str(left.join(", "));
    ASSERT_TRUE(QFile::remove(path("a/" + left[0])));
    ASSERT_TRUE(QFile::link(path("written.txt"), path("a/" + left[0])));
    for (const char* other : {".spool-XYZ789", ".old.xlsx.tmp"}) {
        QFile file(path(QString("b/") + other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    {
        WorkbookWriter next(path("b/next.xlsx"), record);
        EXPECT_EQ(QDir(path("a")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{left[0]});
        QFile noted(record);
        ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
        EXPECT_EQ(str(QString::fromUtf8(noted.readAll())), "");
        next.addSheet("表", {});
        next.addRow({"1"});
        next.save();
    }
    EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{".old.xlsx.tmp", ".spool-XYZ789", "next.xlsx"}));
}

// A file is taken for a leftover only on proof that it is the one the writer made: a user's file made at
// a leftover's place with its inode stays, as does what an older writer's note, without such proof,
// names. Where a filesystem keeps no birth time the proof is a mark on the file.
TEST_F(Files, OnlyAFileProvedTheWritersIsTakenForALeftover) {
    const QString record = path("written.txt");
    crashWhileSaving(path("crashed.xlsx"), record);
    QStringList users = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    users.removeAll("written.txt");
    ASSERT_EQ(users.size(), 2) << str(users.join(", "));
    const auto make = [&](const QString& name) {
        const int fd = ::open(QFile::encodeName(path(name)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0) << str(name);
        struct stat made {};
        ::fstat(fd, &made);
        EXPECT_EQ(::write(fd, "user", 4), 4);
        ::close(fd);
        return made;
    };
    // Each leftover removed and a user's file made in its place, which the note then names as when the
    // filesystem gives it the leftover's inode.
    QFile notes(record);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    QByteArray renoted;
    for (const QByteArray& line : notes.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split(' ');
        const QString left = QFileInfo(QFile::decodeName(fields.back())).fileName();
        ASSERT_TRUE(users.contains(left)) << line.toStdString();
        ASSERT_TRUE(QFile::remove(path(left)));
        fields[1] = QByteArray::number(quint64(make(left).st_ino));
        renoted += fields.join(' ') + '\n';
    }
    notes.close();
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    notes.write(renoted);
    notes.close();
    const auto note = [&](const QString& name, const QByteArray& proof) {
        const struct stat made = make(name);
        ASSERT_TRUE(notes.open(QIODevice::Append));
        notes.write(QByteArray::number(quint64(made.st_dev)) + ' ' +
                    QByteArray::number(quint64(made.st_ino)) + ' ' + proof + QFile::encodeName(path(name)) +
                    '\n');
        notes.close();
    };
    note(".spool-older", ""); // as an older writer noted its files
    users << ".spool-older"
          << ".spool-unmarked";
    note(".spool-unmarked", "m0123abcd ");
    note(".spool-marked", "m0123abcd ");
    ASSERT_EQ(::setxattr(QFile::encodeName(path(".spool-marked")).constData(), "user.zv-excel-mark",
                         "0123abcd", 8, 0),
              0);

    WorkbookWriter next(path("next.xlsx"), record);
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll("written.txt");
    files.sort();
    users.sort();
    EXPECT_EQ(str(files.join(", ")), str(users.join(", ")));
    for (const QString& user : users) {
        QFile file(path(user));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "user") << str(user);
    }
}

// A part that unpacks past the limits is refused naming the file, whatever its header states: by the
// stated size and ratio before reading, and while reading as soon as it gives more than its header
// states or passes the ratio to what was read of it.
TEST_F(Files, PartsUnpackingPastTheLimitsAreRefused) {
    Workbook book;
    book.addSheet("备份").setValue(1, 1, "编号");
    book.save(path("normal.xlsx"));
    const std::vector<ZipEntry> normal = readZip(path("normal.xlsx"));
    const QString sheetPart = "xl/worksheets/sheet1.xml";
    // A sheet of `bytes` of XML whose cells hold `filler` text.
    const auto sheetOf = [](qsizetype bytes, const std::function<char()>& filler) {
        QByteArray xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
        const QByteArray end = "</t></is></c></row></sheetData></worksheet>";
        while (xml.size() < bytes - end.size())
            xml += filler();
        return xml + end;
    };
    QRandomGenerator random(52);
    const auto digit = [&random] {
        return char('0' + random.bounded(10));
    };
    const auto space = [] {
        return ' ';
    };
    const auto withSheet = [&](const QByteArray& sheet) {
        std::vector<ZipEntry> entries = normal;
        for (ZipEntry& entry : entries)
            if (entry.name == sheetPart)
                entry.data = sheet;
        return entries;
    };
    ZipLimits small;
    small.parts = 9;
    small.partBytes = 1 << 20;
    small.totalBytes = 2 << 20;

    writeZipStating(path("claims.xlsx"), normal, sheetPart, 0xF0000000u); // holds a small sheet
    writeZip(path("bomb.xlsx"), withSheet(sheetOf(16 << 20, space)), false);
    writeZipStating(path("lies.xlsx"), withSheet(sheetOf(3 << 20, digit)), sheetPart, 1000);
    writeZip(path("large.xlsx"), withSheet(sheetOf(3 << 19, digit)), false);
    std::vector<ZipEntry> threeParts = withSheet(sheetOf(900 << 10, digit)); // each below the part limit
    for (const char* part : {"xl/media/image1.png", "xl/media/image2.png"})
        threeParts.push_back({part, sheetOf(900 << 10, digit)});
    writeZip(path("parts.xlsx"), threeParts, false);
    std::vector<ZipEntry> manyParts = normal;
    for (int i = 0; i < 3; ++i)
        manyParts.push_back({QString("xl/media/empty%1.bin").arg(i), {}});
    writeZip(path("many.xlsx"), manyParts, false);
    const std::string ratio = "的压缩比例异常（超过200倍），不是正常的Excel工作簿，不能打开。";
    const struct {
        const char* file;
        ZipLimits limits;
        std::string refusal;
    } cases[] = {
        {"claims.xlsx", {}, ratio},
        {"bomb.xlsx", {}, ratio},
        {"lies.xlsx", {}, "已损坏，无法读取。"},
        {"large.xlsx", small, "解压后超过1MB，远大于正常的Excel工作簿，不能打开。"},
        {"parts.xlsx", small, "解压后超过2MB，远大于正常的Excel工作簿，不能打开。"},
        {"many.xlsx", small, "的部件超过9个，不是正常的Excel工作簿，不能打开。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            readZip(path(c.file), c.limits);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Excel文件“" + str(path(c.file)) + "”" + c.refusal);
        }
    }
    for (const char* refused : {"claims.xlsx", "bomb.xlsx", "lies.xlsx"}) {
        EXPECT_THROW(Workbook::open(path(refused)), Error) << refused;
        EXPECT_THROW(WorkbookReader(path(refused)).check({"备份"}), Error) << refused;
    }
    EXPECT_EQ(str(Workbook::open(path("normal.xlsx")).sheet("备份")->cellText(1, 1)), "编号");
    EXPECT_EQ(readZip(path("parts.xlsx")).size(), normal.size() + 2);
}

// A cell no workbook holds the like of is refused as it is read, not gathered in memory.
TEST_F(Files, AGiantCellIsRefused) {
    Workbook book;
    book.addSheet("备份").setValue(1, 1, "编号");
    book.save(path("giant.xlsx"));
    std::vector<ZipEntry> entries = readZip(path("giant.xlsx"));
    QRandomGenerator random(56);
    QByteArray text(8 << 20, '0');
    for (char& c : text)
        c = char('0' + random.bounded(10));
    for (ZipEntry& entry : entries)
        if (entry.name == "xl/worksheets/sheet1.xml")
            entry.data.replace("<v>0</v>", "</c><c r=\"B1\" t=\"inlineStr\"><is><t>" + text + "</t></is>");
    writeZip(path("giant.xlsx"), entries, false);
    WorkbookReader reader(path("giant.xlsx"));
    reader.check({"备份"});
    try {
        reader.rows("备份").next();
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Excel文件“" + str(path("giant.xlsx")) + "”已损坏，无法读取。");
    }
}

// A workbook written row by row reads back row by row, as openpyxl reads it too: each column in its
// format, texts inline, empty values without a cell.
// Rows given as QStrings or as UTF-8 (the database's text) make the same sheet.
TEST_F(Files, StreamedWorkbooksRoundTrip) {
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "QString");
        QFile::remove(path("backup.xlsx"));
        {
            WorkbookWriter writer(path("backup.xlsx"));
            const auto addRow = [&](const QStringList& values) {
                if (!utf8)
                    return writer.addRow(values);
                std::vector<std::optional<std::string>> texts; // "" typed empties the cell: NULL
                for (const QString& value : values)
                    texts.push_back(value.isEmpty() ? std::nullopt : std::optional(value.toStdString()));
                writer.addUtf8Row(texts);
            };
            writer.addSheet("县乡", {"@", "#,##0_ ", "General"});
            addRow({"编号", "净重", "水分"});
            addRow({"0123", "12345", " 14.5 "});
            addRow({"", "", ""});
            addRow({" 带空格 ", "玉米", "=1+2"});
            addRow({"\u3000全角\u3000", "", ""});
            writer.addSheet("Other", {});
            addRow({"", "a&b<c>"}); // a row that starts empty
            EXPECT_THROW(writer.addSheet("other", {}), Error);
            writer.save(Workbook::FileMode::Private);
        }
        EXPECT_EQ(QFile::permissions(path("backup.xlsx")) & 0x0077, 0);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"backup.xlsx"}); // no spool left

        const QJsonObject cells = dumpedSheet(openpyxlDump(path("backup.xlsx")), "县乡")["cells"].toObject();
        EXPECT_EQ(str(cells["A2"].toObject()["value"].toString()), "0123");
        EXPECT_EQ(str(cells["A2"].toObject()["format"].toString()), "@");
        EXPECT_EQ(cells["B2"].toObject()["value"].toDouble(), 12345);
        EXPECT_EQ(str(cells["B2"].toObject()["format"].toString()), "#,##0_ ");
        EXPECT_EQ(cells["C2"].toObject()["value"].toDouble(), 14.5);
        EXPECT_EQ(str(cells["A4"].toObject()["value"].toString()), " 带空格 ");
        EXPECT_EQ(str(cells["A5"].toObject()["value"].toString()), "\u3000全角\u3000");

        WorkbookReader reader(path("backup.xlsx"));
        EXPECT_TRUE(reader.hasSheet("other"));
        EXPECT_FALSE(reader.hasSheet("缺"));
        reader.check({"县乡", "Other"});
        for (int pass = 0; pass < 2; ++pass) { // a sheet can be read again
            SheetRows rows = reader.rows("县乡");
            QStringList read;
            while (rows.next()) {
                read << QString::number(rows.row());
                for (int column = 1; column <= rows.lastColumn(); ++column)
                    read << rows.cellText(column) + (rows.kind(column) == CellKind::Number ? "#" : "");
            }
            EXPECT_EQ(read.join("|"),
                      "1|编号|净重|水分|2|0123|12345#|14.5#|3|4| 带空格 |玉米||5|\u3000全角\u3000");
            EXPECT_EQ(rows.percentRead(), 100);
        }
        SheetRows other = reader.rows("Other");
        ASSERT_TRUE(other.next());
        EXPECT_EQ(other.kind(1), CellKind::Empty);
        EXPECT_EQ(str(other.cellText(2)), "a&b<c>");
        EXPECT_FALSE(other.next());
    }
}

// What the database holds comes back as it was: an empty text apart from NULL (no cell), blanks,
// line ends, characters XML cannot hold and text that reads like their escape. The writer's record of
// each sheet tells its rows while the sheet is as it wrote it, and still after openpyxl saved it. The
// in-memory workbook writes and reads the same escapes, and so does LibreOffice; Debian's openpyxl
// shows an escape such as _x000D_ as it stands.
TEST_F(Files, StreamedTextsComeBackExactly) {
    const std::vector<std::optional<std::string>> values{
        std::string(),          std::nullopt,       " lead",   "trail ", "   ",          "x\ry\r\n",
        "a\x01b\x1f",           "_x0041_",          "_x005F_", "_x41_",  "\xEF\xBF\xBE", "End",
        "12345678901234567.25", "-9007199254740993"}; // more digits than a double holds
    {
        WorkbookWriter writer(path("texts.xlsx"));
        writer.addSheet("文本", {"@", "General"});
        writer.addUtf8Row({"值", "数"});
        for (const auto& value : values)
            writer.addUtf8Row({value, value});
        writer.addSheet("空", {});
        writer.save();
    }
    WorkbookReader reader(path("texts.xlsx"));
    reader.check({"文本"});
    EXPECT_EQ(reader.rowsWritten("文本"), static_cast<int>(values.size()) + 1);
    EXPECT_EQ(reader.rowsWritten("空"), 0);
    SheetRows rows = reader.rows("文本");
    ASSERT_TRUE(rows.next());
    for (const auto& value : values) {
        SCOPED_TRACE(value ? *value : "NULL");
        ASSERT_TRUE(rows.next());
        for (const int column : {1, 2}) {
            EXPECT_EQ(rows.kind(column), value ? CellKind::Text : CellKind::Empty);
            EXPECT_EQ(rows.cellText(column).toStdString(), value.value_or(""));
        }
    }
    EXPECT_FALSE(rows.next());

    // The in-memory workbook writes and reads the same escapes.
    Workbook book = Workbook::open(path("texts.xlsx"));
    book.save(path("copy.xlsx"));
    Workbook copy = Workbook::open(path("copy.xlsx"));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(copy.sheet("文本")->cellText(static_cast<int>(i) + 2, 1).toStdString(),
                  values[i].value_or(""));

    // A sheet changed by another program is no longer the writer's, though its record stays.
    openpyxlEdit(path("texts.xlsx"), {"文本!A2=改"});
    EXPECT_EQ(WorkbookReader(path("texts.xlsx")).rowsWritten("文本"), std::nullopt);
    EXPECT_EQ(WorkbookReader(path("texts.xlsx")).rowsRecorded("文本"), static_cast<int>(values.size()) + 1);
    EXPECT_EQ(WorkbookReader(path("copy.xlsx")).rowsWritten("文本"), std::nullopt);
}

// A sheet's record counts for the sheet it names: openpyxl deletes a sheet without renumbering the
// others' records. An older writer's record, which names no sheet, counts only while its sheet is as
// written.
TEST_F(Files, ARecordFollowsItsSheetByName) {
    const std::pair<const char*, int> sheets[] = {{"甲", 3}, {"乙", 5}, {"丙", 7}, {"丁", 9}};
    {
        WorkbookWriter writer(path("book.xlsx"));
        for (const auto& [name, rows] : sheets) {
            writer.addSheet(name, {"@"});
            for (int row = 0; row < rows; ++row)
                writer.addRow({QString::number(row)});
        }
        writer.save();
    }
    std::vector<ZipEntry> older = readZip(path("book.xlsx"));
    for (ZipEntry& entry : older)
        if (entry.name == "xl/workbook.xml")
            entry.data = QString::fromUtf8(entry.data)
                             .remove(QRegularExpression("<definedName name=\"_zv_written_sheet_name\"[^<]*"
                                                        "</definedName>"))
                             .toUtf8();
    writeZip(path("older.xlsx"), older, false);
    for (const char* name : {"book.xlsx", "older.xlsx"})
        QFile::copy(path(name), path(QString("deleted-") + name));
    openpyxlEdit(path("deleted-book.xlsx"), {"-乙"});
    openpyxlEdit(path("deleted-older.xlsx"), {"-乙"});
    const auto records = [&](const QString& name) {
        WorkbookReader reader(path(name));
        QStringList told;
        for (const auto& [sheet, rows] : sheets) {
            const auto figure = [](std::optional<int> rows) {
                return rows ? QString::number(*rows) : QString("-");
            };
            told << QString("%1:%2/%3")
                        .arg(sheet, figure(reader.rowsWritten(sheet)), figure(reader.rowsRecorded(sheet)));
        }
        return str(told.join(" "));
    };
    EXPECT_EQ(records("book.xlsx"), "甲:3/3 乙:5/5 丙:7/7 丁:9/9");
    EXPECT_EQ(records("older.xlsx"), "甲:3/3 乙:5/5 丙:7/7 丁:9/9");
    EXPECT_EQ(records("deleted-book.xlsx"), "甲:-/3 乙:-/- 丙:-/7 丁:-/9");
    EXPECT_EQ(records("deleted-older.xlsx"), "甲:-/- 乙:-/- 丙:-/- 丁:-/-");
}

// Workbooks of other writers (shared strings, no cell references) read the same row by row.
TEST_F(Files, RowsOfOtherWritersAreRead) {
    zv::excel::testing::openpyxlMakeTemplate(path("template.xlsx"));
    Workbook book = Workbook::open(path("template.xlsx"));
    WorkbookReader reader(path("template.xlsx"));
    SheetRows rows = reader.rows("日报表");
    int count = 0;
    while (rows.next()) {
        ++count;
        for (int column = 1; column <= rows.lastColumn(); ++column) {
            EXPECT_EQ(str(rows.cellText(column)), str(book.sheet("日报表")->cellText(rows.row(), column)))
                << rows.row() << "/" << column;
            EXPECT_EQ(rows.kind(column), book.sheet("日报表")->kind(rows.row(), column));
        }
    }
    EXPECT_GE(count, 3);
}

// A row as "row: kind [text] | ..." for its columns up to the last.
QString rowText(int number, int lastColumn, const std::function<std::pair<CellKind, QString>(int)>& cellAt) {
    QString text = QString::number(number) + ":";
    for (int column = 1; column <= lastColumn; ++column) {
        const auto [kind, cellText] = cellAt(column);
        text += QString(" %1 [%2] |").arg(int(kind)).arg(cellText);
    }
    return text + "\n";
}

QString rowText(int number, const Row& row) {
    return rowText(number, row.cells.empty() ? 0 : row.cells.rbegin()->first, [&](int column) {
        const auto found = row.cells.find(column);
        return found == row.cells.end() ? std::pair{CellKind::Empty, QString()}
                                        : std::pair{found->second.kind, cellTextOf(found->second)};
    });
}

// The part's rows as QXmlStreamReader reads them.
QString rowsOfXmlReader(ZipReader& zip, const QString& part) {
    SharedStrings strings;
    QXmlStreamReader stringsXml(zip.readAll("xl/sharedStrings.xml"));
    strings.read(stringsXml);
    SheetData sheet;
    readSheetXml(sheet, zip.readAll(part), strings);
    QString text;
    for (const auto& [number, row] : sheet.rows)
        text += rowText(number, row);
    return text;
}

// The part's rows as the scanner reads them; "unsure" where it leaves the rest to the XML reader.
QString rowsOfScanner(ZipReader& zip, const QString& part) {
    SharedStrings strings;
    QXmlStreamReader stringsXml(zip.readAll("xl/sharedStrings.xml"));
    strings.read(stringsXml);
    const std::unique_ptr<PartReader> reader = zip.open(part);
    RowScanner scanner(*reader);
    Row row;
    int number = 0;
    QString text;
    for (;;) {
        switch (scanner.next(row, number, strings)) {
        case RowScanner::Result::Row:
            text += rowText(number, row);
            break;
        case RowScanner::Result::End:
            return text;
        case RowScanner::Result::Unsure:
            return text + "unsure";
        }
    }
}

// The sheet's rows as SheetRows gives them, scanned or not.
QString rowsStreamed(const QString& path, const QString& sheet) {
    WorkbookReader reader(path);
    SheetRows rows = reader.rows(sheet);
    QString text;
    while (rows.next())
        text += rowText(rows.row(), rows.lastColumn(), [&](int column) {
            return std::pair{rows.kind(column), rows.cellText(column)};
        });
    return text;
}

// Sheet XML as workbook writers write it and as they might: the scanner reads what it is sure of
// exactly as QXmlStreamReader does, and the rows of what it leaves read the same as before.
TEST_F(Files, ScannedRowsReadAsTheXmlReaderReadsThem) {
    struct Case {
        const char* name;
        const char* sheetData;
        bool scanned; // whole, without leaving any of it to the XML reader
    };
    const Case cases[] = {
        {"our writer",
         R"(<row r="1"><c r="A1" s="1" t="inlineStr"><is><t>编号</t></is></c><c r="B1"><v>12.5</v></c></row>)"
         R"(<row r="2"><c r="A2" t="inlineStr"><is><t xml:space="preserve"> 带空格 </t></is></c>)"
         R"(<c r="C2"><v>-3E-2</v></c></row>)",
         true},
        {"shared strings",
         R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>2</v></c></row>)"
         R"(<row r="2"><c r="B2" t="s"><v>1</v></c><c r="D2" t="s"><v>99</v></c></row>)",
         true},
        {"references",
         "<row r=\"1\"><c r=\"A1\" "
         "t=\"inlineStr\"><is><t>a&amp;b&lt;c&gt;&quot;&apos;&#x4E2D;&#25991;&#x1F600;"
         "&#13;&#9;</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>&#x3C;t&#62;</t></is></c></row>",
         true},
        {"whitespace",
         "<row r=\"1\">\n  <c r=\"A1\" t=\"inlineStr\">\n    <is>\n      <t>  </t>\n    </is>\n  </c>\n"
         "  <c r=\"B1\" t=\"inlineStr\"><is><t>第一行\n\t第二行 </t></is></c>\n"
         "  <c r = 'C1'  t = 'n' ><v> 7 </v></c>\n</row>\n",
         true},
        {"empty cells",
         R"(<row r="1"><c r="A1"/><c r="B1" s="2"></c><c r="C1" t="s"/><c r="D1" t="inlineStr"><is/></c>)"
         R"(<c r="E1"><v/></c><c r="F1" t="inlineStr"><is><t/></is></c></row>)",
         true},
        {"missing rows and references",
         R"(<row><c><v>1</v></c><c><v>2</v></c><c r="E1"><v>5</v></c><c><v>6</v></c></row><row r="4"/>)"
         R"(<row r="5"><c r="$C$5" t="b"><v>1</v></c><c r="d5" t="b"><v>0</v></c></row><row><c><v>7</v></c></row>)",
         true},
        {"formulas and errors",
         R"(<row r="1"><c r="A1"><f>1+2</f><v>3</v></c><c r="B1" t="str"><f>A1&amp;"x"</f><v>3x</v></c>)"
         R"(<c r="C1" t="e"><v>#DIV/0!</v></c><c r="D1"><f>NOW()</f></c><c r="E1" t="d"><v>2024-01-02</v></c></row>)",
         true},
        {"prefixes", R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>前缀</x:t></x:is></x:c></x:row>)",
         true},
        {"no rows", "", true},
        {"a comment",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><!-- 注 --><c r="A2"><v>2</v></c></row>)",
         false},
        {"CDATA",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="inlineStr"><is>)"
         R"(<t><![CDATA[a<b]]></t></is></c></row>)",
         false},
        {"rich text",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="inlineStr"><is>)"
         R"(<r><rPr><b/></rPr><t>粗</t></r><t>细</t><rPh sb="0" eb="1"><t>ハ</t></rPh></is></c></row>)",
         false},
        {"line ends",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\">"
         "<is><t>a\r\nb\rc</t></is></c></row>",
         false},
        {"other elements",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v><extLst/></c>)"
         R"(<c r="B2"><v>3</v></c></row>)",
         false},
        {"odd references",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="C2 "><v>2</v></c>)"
         R"(<c r="B 2"><v>3</v></c><c><v>4</v></c></row>)",
         false},
    };
    Workbook book;
    Worksheet& sheet = book.addSheet("表");
    sheet.setText(1, 1, "甲");
    sheet.setText(1, 2, "a&b<c>");
    sheet.setText(1, 3, " 乙 ");
    book.save(path("base.xlsx"));
    const std::vector<ZipEntry> base = readZip(path("base.xlsx"));
    for (const Case& c : cases) {
        std::vector<ZipEntry> entries = base;
        for (ZipEntry& entry : entries)
            if (entry.name == "xl/worksheets/sheet1.xml") {
                const qsizetype start = entry.data.indexOf("<sheetData>");
                const qsizetype end = entry.data.indexOf("</sheetData>") + qsizetype(strlen("</sheetData>"));
                ASSERT_TRUE(start > 0 && end > start);
                const QByteArray data = *c.sheetData
                                            ? "<sheetData>" + QByteArray(c.sheetData) + "</sheetData>"
                                            : QByteArray("<sheetData/>");
                entry.data.replace(start, end - start, data);
                if (QByteArray(c.sheetData).contains("x:"))
                    entry.data.replace("<worksheet ", "<worksheet xmlns:x=\"urn:x\" ");
            }
        const QString file = path(QString(c.name) + ".xlsx");
        writeZip(file, entries, false);
        ZipReader zip(file);
        const QString expected = rowsOfXmlReader(zip, "xl/worksheets/sheet1.xml");
        const QString scanned = rowsOfScanner(zip, "xl/worksheets/sheet1.xml");
        if (c.scanned)
            EXPECT_EQ(str(scanned), str(expected)) << c.name;
        else
            EXPECT_TRUE(scanned.endsWith("unsure") && expected.startsWith(scanned.chopped(6))) << c.name;
        EXPECT_EQ(str(rowsStreamed(file, "表")), str(expected)) << c.name;
    }
}

// A sheet's digest is what earlier versions stored for it (restore marks hold it): of a sheet this
// writer wrote, and of one with shared strings.
TEST_F(Files, SheetDigestStaysAsStored) {
    {
        WorkbookWriter writer(path("digest.xlsx"));
        writer.addSheet("县乡", {"@", "General"});
        writer.addUtf8Row({"名称", "编号"});
        for (int row = 1; row <= 3000; ++row)
            writer.addUtf8Row({"某县某乡" + std::to_string(row), std::to_string(row * 7)});
        writer.save();
    }
    const struct {
        QString file;
        QString sheet;
        QString digest;
    } cases[] = {
        {path("digest.xlsx"), "县乡", "00fbf79b0662606183f38e5b2b27ba4de7bc0768071b3a0a9585bf7308439095"},
        {qEnvironmentVariable("ZV_SOURCE_DIR") + "/platform/excel/tests/libreoffice_saved.xlsx", "表",
         "84cfa0a5ba6acbcb4f2e5aa9d93d6752529437083ce619151fe348e01ea28b5d"},
    };
    for (const auto& sheet : cases) {
        WorkbookReader reader(sheet.file);
        EXPECT_EQ(str(reader.sheetDigest(sheet.sheet)), "") << str(sheet.file);
        reader.check({sheet.sheet});
        EXPECT_EQ(str(reader.sheetDigest(sheet.sheet)), str(sheet.digest)) << str(sheet.file);
    }
}

// Workbooks saved by openpyxl and by LibreOffice are scanned whole, as the XML reader reads them.
TEST_F(Files, RowsOfOtherWritersAreScanned) {
    Workbook book;
    book.addSheet("表").setText(1, 1, "编号");
    book.save(path("other.xlsx"));
    zv::excel::testing::openpyxlEdit(path("other.xlsx"),
                                     {"表!A2=a&b<c>\"'", "表!B2= 两边空格 ", "表!C2=12.5", "表!D2=true",
                                      "表!E2=\"0123\"", "表!A4=第一行\n第二行", "表!F4=-1e-07", "表!G4=中文😀",
                                      "表!H4==SUM(C2:C3)"});
    const QString sheet = "xl/worksheets/sheet1.xml";
    // The same values as LibreOffice saved them (libreoffice --convert-to xlsx).
    const QStringList files{path("other.xlsx"), qEnvironmentVariable("ZV_SOURCE_DIR") +
                                                    "/platform/excel/tests/libreoffice_saved.xlsx"};
    for (const QString& file : files) {
        ZipReader zip(file);
        const QString expected = rowsOfXmlReader(zip, sheet);
        EXPECT_TRUE(expected.contains("第一行\n第二行")) << str(file);
        EXPECT_EQ(str(rowsOfScanner(zip, sheet)), str(expected)) << str(file);
        EXPECT_EQ(str(rowsStreamed(file, "表")), str(expected)) << str(file);
    }
}

} // namespace
