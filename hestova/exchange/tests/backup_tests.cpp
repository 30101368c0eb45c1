#include "ExchangeFixture.h"
#include "RestoreLocks.h"
#include "SchemaLoader.h"
#include "SysTables.h"
#include "TDM.h"
#include "TablePages.h"
#include "TfmDataExport.h"
#include "TfmDataImport.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "excel/testing/crafted_zip.h"
#include "excel/testing/openpyxl.h"
#include "excel/testing/peak_memory.h"
#include "forms/dialogs.h"
#include "odbc/data_source.h"
#include "odbc/testing/dropping_proxy.h"
#include "odbc/transaction_retry.h"
#include "testing/wait_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace {

using zv::excel::testing::craftWorkbook;
using zv::excel::testing::dumpedSheet;
using zv::excel::testing::openpyxlDump;
using zv::excel::testing::openpyxlEdit;
using zv::excel::testing::writeZipStating;

class BackupTest : public ExchangeTest {
protected:
    // Backs up the tables of these display names through the backup window into `path`.
    void backUp(const QStringList& captions, const QString& path) {
        TfmDataExport w;
        w.FormShow();
        check(w, captions);
        dialogs.expectSaveFile(path).expectMessage("成功备份!");
        w.bbnExport->click();
        ASSERT_EQ(dialogs.pending(), 0u);
        memo = w.Memo1->toPlainText();
    }

    // Two grades that 等级's key (its own 编号) does not tell apart from others of the same values.
    void insertTwoGrades() {
        env.admin.exec("insert into foodlevel(原粮品名,收购性质,等级) values "
                       "('玉米','议价','一等'),('玉米','议价','二等')");
    }

    // A message box expected, with its answer.
    struct Box {
        Box(const QString& text, int answer = zv::forms::IDOK) : text(text), answer(answer) {}
        Box(const char* text) : text(text) {}
        QString text;
        int answer = zv::forms::IDOK;
    };

    // Restores the tables of these display names from `path` in the mode of the radio button; the
    // messages are expected in order ("" for any), after what `expectFirst` expects.
    void restore(const QStringList& captions, const QString& path, const char* modeButton,
                 const std::vector<Box>& messages, const std::function<void()>& expectFirst = {}) {
        TfmDataImport w;
        w.FormShow();
        check(w, captions);
        w.findChild<QRadioButton*>(modeButton)->setChecked(true);
        dialogs.expectOpenFile(path);
        if (expectFirst)
            expectFirst();
        for (const Box& message : messages)
            dialogs.expectMessage(message.text, message.answer);
        restoring = &w;
        w.bbnImport->click();
        restoring = nullptr;
        EXPECT_EQ(dialogs.pending(), 0u);
        memo = w.Memo1->toPlainText();
        logRows = w.qrLog().recordCount();
    }

    // Restores 批量表 alone from `path`, as a price editor's 导入 does; the messages are expected in order.
    void restoreAlone(const QString& path, const std::vector<Box>& messages) {
        QPlainTextEdit log;
        dialogs.expectOpenFile(path);
        for (const Box& message : messages)
            dialogs.expectMessage(message.text, message.answer);
        zv::forms::guard(&log, [&] { fmWait->RestoreTableFromExcel("批量表", &log); });
        EXPECT_EQ(dialogs.pending(), 0u);
    }

    // A table 批量表 of `rows` numbered rows, known to the backup window and backed up into batch.xlsx.
    QString backUpBatch(int rows) {
        env.admin.exec("create table 批量表 (序号 int not null primary key, 名称 varchar(20) not null)");
        env.admin.exec("insert into 批量表 select seq, concat('第', seq, '行') from seq_1_to_" +
                       std::to_string(rows));
        env.admin.exec("insert into systbl values ('批量表','批量表','序号','',1,1)");
        const QString path = file("batch.xlsx");
        backUp({"批量表"}, path);
        return path;
    }

    // Logs the administrator in through `proxy`, which stands between the program and the server.
    // Waits until `holds` returns true, at most `bound` (scaled); returns whether it did.
    static bool waitUntil(const std::function<bool()>& holds, std::chrono::seconds bound) {
        const auto until = std::chrono::steady_clock::now() + zv::scaledWait(bound);
        while (!holds()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void loginThrough(const zv::odbc::testing::DroppingProxy& proxy) {
        env.writeIni("登录", "server", "127.0.0.1");
        zv::odbc::writeUserDataSource("food", {{"PORT", std::to_string(proxy.port())}});
        ASSERT_TRUE(env.login("admin", "adminpw"));
    }

    // The question before a restore in `mode` ("覆盖", "追加") that names these tables in these lines.
    static QString question(const QString& mode, const QStringList& lines, const QString& tables) {
        const QHash<QString, QString> headings{{"覆盖", "覆盖以下表之后，表中的记录将比现在少：\n"},
                                               {"追加", "追加以下表会重复加入记录：\n"},
                                               {"修改", "修改以下表可能使表中的记录比现在少或重复：\n"},
                                               {"删除", "删除以下表中的记录：\n"}};
        return headings.value(mode) + lines.join("\n") + "\n\n是：照样" + mode + "；否：" + tables +
               "保持不变，其他表照常恢复；取消：本次不恢复。";
    }

    // The line of that question for a sheet appended into the table before.
    QString appendedBefore(const QString& caption) {
        return caption + "已经在" +
               QString::fromStdString(
                   value("select date_format(max(时间),'%Y-%m-%d %H:%i') from restore_mark")) +
               "从这个Excel工作表追加过，再次追加会重复加入这些记录。";
    }

    // The closing box of a restore that left these tables as they were, with its lines.
    static QString keptTables(const QString& tables, const QStringList& lines = {}) {
        return (QStringList{"导入结束。以下表保持恢复前的数据：" + tables + "。"} + lines).join("\n");
    }

    // What the clerk is told before any restore from a backup whose sheets another program saved since.
    static QString savedSince(const QString& path, const QString& sheets) {
        return "Excel文件“" + path + "”在备份后被其他程序保存过（" + sheets +
               "），其中的空单元格按手工制作的表格读取：作为空值，不能为空值的文本列作为空文本；"
               "第一列为空或为end的行结束该表。";
    }

    // What the clerk is told of a saved backup's sheet that ends at row 2 before the `records` rows the
    // backup wrote while values follow.
    static QString keptAtRow2(const QString& sheet, int records) {
        return QString(
                   "%1在第2行结束（第一列为空或为end），该行或其后还有数据；备份时写了%2条记录（到第%3行），"
                   "该文件在备份后被其他程序保存过。该表保持恢复前的数据。")
            .arg(sheet)
            .arg(records)
            .arg(records + 1);
    }

    // 批量表's rows and contents in one text.
    std::string batch() {
        return value("select concat(count(*),'/',sum(crc32(concat(序号,名称)))) from 批量表");
    }

    // Whether no restore holds the table's lock now.
    bool restoreLockFree(const char* table) {
        return value("select is_free_lock(concat('数据恢复/',md5(concat(database(),'/',?))))", {table}) ==
               "1";
    }

    QString memo;
    int logRows = 0;
    TfmDataImport* restoring = nullptr; // the window of restore() while it runs
};

TEST_F(BackupTest, CheckedTablesGoIntoOneWorkbookForItsOwnerOnly) {
    TfmDataExport w;
    w.FormShow();
    ASSERT_GT(w.clb->count(), 10);
    EXPECT_EQ(w.clbE->item(w.clb->row(w.clb->findItems("水分等级单价", Qt::MatchExactly).front()))->text(),
              "wetvolumeprice");
    EXPECT_TRUE(w.clb->findItems("入库上传", Qt::MatchExactly).isEmpty()); // not offered
    dialogs.expectMessage("请至少选择一个数据表！");
    w.bbnExport->click();
    w.cbAll->click();
    EXPECT_EQ(w.checkedTables().size(), static_cast<std::size_t>(w.clb->count()));
    w.cbAll->click();
    EXPECT_TRUE(w.checkedTables().empty());

    const QString path = file("backup.xlsx");
    backUp({"水分单价", "用户表"}, path);
    EXPECT_EQ(std::filesystem::status(path.toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(memo.contains("水分单价共导出2条记录。")) << memo.toStdString();
    const QJsonObject prices = dumpedSheet(openpyxlDump(path), "水分单价");
    EXPECT_EQ(prices["cells"]["B1"]["value"].toString(), "原粮品名");
    EXPECT_EQ(prices["cells"]["B2"]["value"].toString(), "玉米");
    EXPECT_FALSE(dumpedSheet(openpyxlDump(path), "用户表").isEmpty());
}

// The workbook as a user edits it: 玉米 gets 2100, a new row 高粱 with a quote in its nature, and a
// price added in the database after the backup (大豆) shows what each mode keeps.
TEST_F(BackupTest, EditedWorkbookRestoresInEachMode) {
    const QString saved = file("prices.xlsx");
    backUp({"水分单价"}, saved);
    struct Case {
        const char* button;
        const char* logName;
        const char* rows;
        const char* counts;
    } cases[] = {
        {"rbAppend", "追加: ", "大豆/议价/13/3000|小麦/保护价/30/1500|玉米/议价/14/2000|高粱/议'价/20/1800",
         "水分单价成功1条，失败2条。"},
        {"rbCover", "覆盖: ", "小麦/保护价/30/1500|玉米/议价/14/2100|高粱/议'价/20/1800",
         "水分单价成功3条，失败0条。"},
        {"rbUpdate", "更新: ", "大豆/议价/13/3000|小麦/保护价/30/1500|玉米/议价/14/2100|高粱/议'价/20/1800",
         "水分单价成功3条，失败0条。"},
        {"rbDel", "删除: ", "大豆/议价/13/3000", "水分单价成功3条，失败0条。\n水分单价删除了2条记录。"},
    };
    const QString deleting = question(
        "删除", {"水分单价：现有3条记录，其中与Excel中3条记录的关键字段相同的记录将被删除。"}, "水分单价");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        env.admin.exec("delete from wetprice");
        env.admin.exec("insert into wetprice(编号,原粮品名,收购性质,水分,价格) values"
                       "(7,'玉米','议价',14,2000),(8,'小麦','保护价',30,1500),(9,'大豆','议价',13,3000)");
        const QString path = file(QString(c.button) + ".xlsx");
        QFile::copy(saved, path);
        // A new row 4; row 5 is left empty and a note under it is not a price.
        openpyxlEdit(path, {"水分单价!E2=2100", "水分单价!A4=99", "水分单价!B4=高粱", "水分单价!C4=议'价",
                            "水分单价!D4=20", "水分单价!E4=1800", "水分单价!A6=备注", "水分单价!B6=荞麦",
                            "水分单价!C6=议价", "水分单价!D6=15", "水分单价!E6=999"});
        const bool append = QString(c.button) == "rbAppend";
        const bool deletes = QString(c.button) == "rbDel";
        std::vector<Box> boxes{savedSince(path, "水分单价")};
        if (deletes)
            boxes.push_back({deleting, zv::forms::IDYES});
        boxes.push_back(append    ? "导入结束！\n水分单价有2行未能恢复（见恢复情况）。"
                        : deletes ? "导入结束！\n水分单价删除了2条记录。"
                                  : "导入结束！");
        restore({"水分单价"}, path, c.button, boxes);
        EXPECT_EQ(prices(), c.rows);
        if (append) {
            EXPECT_TRUE(memo.contains("第2行错误: “玉米-议价-14")) << memo.toStdString();
            EXPECT_TRUE(memo.contains("第3行错误: “小麦-保护价-30")) << memo.toStdString();
        }
        EXPECT_TRUE(memo.contains("水分单价读取到第5行。")) << memo.toStdString();
        EXPECT_TRUE(memo.contains(c.counts)) << memo.toStdString();
        EXPECT_EQ(value("select 修改内容 from syslog where 功能描述='数据恢复' order by 编号 desc limit 1"),
                  (c.logName + QString("水分单价;") + path).toStdString());
    }
    // The generated number is never inserted: restored rows are numbered anew.
    EXPECT_EQ(value("select count(*) from wetprice where 编号 in (7,8)"), "0");
}

TEST_F(BackupTest, HeadersMatchWithoutCaseAndReplacedUsersKeepTheirRoles) {
    env.admin.exec("insert into 终端表(MAC,IP地址,描述) values('AA-01','10.0.0.1','秤房')");
    const QString path = file("mixed.xlsx");
    backUp({"水分单价", "用户表", "终端"}, path);
    const std::string roles = value("select count(*) from 用户角色表");
    env.admin.exec("update 用户表 set 姓名='改过' where 登录名='admin'");
    // A second column headed like the first one is not read.
    openpyxlEdit(path, {"终端!A1=mac", "终端!C2=地磅房", "水分单价!H1=价格", "水分单价!H2=9999"});

    restore({"水分单价", "用户表", "终端"}, path, "rbUpdate",
            {savedSince(path, "水分单价、用户表、终端"), "导入结束！"});
    EXPECT_EQ(prices(), "小麦/保护价/30/1500|玉米/议价/14/2000");
    EXPECT_EQ(value("select 姓名 from 用户表 where 登录名='admin'"), "管理员甲");
    EXPECT_EQ(value("select count(*) from 用户角色表"), roles);
    EXPECT_EQ(value("select 描述 from 终端表 where MAC='AA-01'"), "地磅房");
    EXPECT_EQ(logRows, 1);
    // The log names the tables in list order, whatever order they were checked in.
    const std::string log = value("select 修改内容 from syslog where 功能描述='数据恢复'");
    EXPECT_EQ(QString::fromStdString(log).section(';', 0, 1) + ";", "更新: 水分单价;用户表;");
    EXPECT_TRUE(QString::fromStdString(log).endsWith(path));
}

TEST_F(BackupTest, MissingSheetColumnOrKeyLeavesTheTableAsItWas) {
    const QString path = file("prices.xlsx");
    backUp({"水分单价"}, path);
    env.admin.exec("update wetprice set 价格=2500 where 编号=7");

    restore({"水分单价", "用户表"}, path, "rbCover", {keptTables("用户表", {"Excel中找不到页面：用户表"})});
    EXPECT_TRUE(memo.contains("Excel中找不到页面：用户表")) << memo.toStdString();
    EXPECT_EQ(prices(), "小麦/保护价/30/1500|玉米/议价/14/2000"); // the next table still restored

    env.admin.exec("update wetprice set 价格=2500 where 原粮品名='玉米'");
    env.admin.exec("update systbl set 关键字段='原粮品名;品种' where 表英文名='wetprice'");
    restore({"水分单价"}, path, "rbUpdate",
            {keptTables("水分单价", {"水分单价：Error2: Excel中没有找到key字段：品种"})});

    openpyxlEdit(path, {"水分单价!E1=单价"});
    restore({"水分单价"}, path, "rbCover",
            {savedSince(path, "水分单价"),
             keptTables("水分单价", {"水分单价：Error2: Excel中没有找到字段：价格"})});
    EXPECT_EQ(prices(), "小麦/保护价/30/1500|玉米/议价/14/2500");

    // Without keys the restore ends at that table; the log row is still written.
    env.admin.exec("update systbl set 关键字段='' where 表英文名='wetprice'");
    restore({"水分单价", "用户表"}, path, "rbAppend",
            {savedSince(path, "水分单价"),
             "水分单价没有发现关键字段。\n已恢复的表：无；未恢复的表：水分单价、用户表。"});
    EXPECT_EQ(value("select 修改内容 from syslog where 功能描述='数据恢复' order by 编号 desc limit 1"),
              ("追加: 水分单价;" + path).toStdString());
    EXPECT_EQ(prices(), "小麦/保护价/30/1500|玉米/议价/14/2500");
}

TEST_F(BackupTest, FailedRestoreChangesNothing) {
    const QString path = file("prices.xlsx");
    backUp({"水分单价"}, path);
    env.admin.exec("update wetprice set 价格=2500 where 编号=7");
    const std::string before = prices();

    // A key that is not a number ends the restore; the row before it is rolled back too.
    env.admin.exec("update systbl set 关键字段='编号' where 表英文名='wetprice'");
    openpyxlEdit(path, {"水分单价!A3=8x"});
    restore({"水分单价", "用户表"}, path, "rbUpdate", {savedSince(path, "水分单价"), ""});
    EXPECT_EQ(dialogs.shown().back().text,
              "水分单价第3行的编号不是数字：8x\n已恢复的表：无；未恢复的表：水分单价、用户表。");
    EXPECT_EQ(prices(), before);
    EXPECT_EQ(value("select count(*) from syslog where 功能描述='数据恢复'"), "1");

    // A table that cannot be emptied keeps its rows.
    env.admin.exec("create trigger price_guard before delete on wetprice for each row "
                   "signal sqlstate '45000' set message_text='价格正在使用'");
    openpyxlEdit(path, {"水分单价!A3=8"});
    restore({"水分单价"}, path, "rbCover",
            {savedSince(path, "水分单价"),
             keptTables("水分单价", {"水分单价不能清空（价格正在使用），该表保持恢复前的数据。"})});
    EXPECT_EQ(prices(), before);
    EXPECT_FALSE(memo.contains("成功"));
}

// A workbook that would unpack past any backup, by its headers or by what it holds, or that holds
// more parts than any workbook, is refused naming the file, within seconds and in little memory, and
// nothing is restored.
TEST_F(BackupTest, AWorkbookUnpackingPastAnyBackupRestoresNothing) {
    const QString saved = file("prices.xlsx");
    backUp({"水分单价"}, saved);
    env.admin.exec("update wetprice set 价格=2500 where 编号=7");
    const std::string before = prices();
    const QString sheetPart = "xl/worksheets/sheet1.xml";
    writeZipStating(file("claims.xlsx"), zv::excel::readZip(saved), sheetPart, 0xF0000000u);
    craftWorkbook(saved, file("bomb.xlsx"), {"padded", sheetPart, "16"});
    craftWorkbook(saved, file("deep.xlsx"), {"padded", sheetPart, "1024"});
    craftWorkbook(saved, file("lies.xlsx"), {"padded", sheetPart, "1024", "4096"});
    craftWorkbook(saved, file("parts.xlsx"), {"parts", "30000"});

    const char* ratio = "的压缩比例异常（超过200倍），不是正常的Excel工作簿，不能打开。";
    const std::pair<const char*, const char*> cases[] = {
        {"claims.xlsx", ratio},
        {"bomb.xlsx", ratio},
        {"deep.xlsx", ratio},
        {"lies.xlsx", "已损坏，无法读取。"},
        {"parts.xlsx", "的部件超过10000个，不是正常的Excel工作簿，不能打开。"},
    };
    for (const auto& [name, refusal] : cases) {
        SCOPED_TRACE(name);
        const zv::excel::testing::PeakMemory memory;
        const auto started = std::chrono::steady_clock::now();
        restore({"水分单价"}, file(name), "rbCover", {"Excel文件“" + file(name) + "”" + refusal});
        EXPECT_LT(std::chrono::steady_clock::now() - started, zv::scaledWait(std::chrono::seconds(10)));
        EXPECT_LT(memory.grownMiB(), 64);
        EXPECT_EQ(prices(), before);
        EXPECT_TRUE(memo.isEmpty()) << memo.toStdString();
    }
}

// Empty texts in columns that take no NULL come back as empty texts, in every mode.
TEST_F(BackupTest, EmptyTextsRoundTripInEveryMode) {
    const auto fill = [this] {
        env.admin.exec("delete from area");
        env.admin.exec("insert into area(县,乡) values('东山县',''),('东山县','城关镇'),('西山县','')");
        env.admin.exec("delete from 司机表");
        env.admin.exec("insert into 司机表(序号,司机姓名,司机身份证) values('1','李四','')");
    };
    const auto stored = [this] {
        return value(
            "select concat((select group_concat(concat(县,'/',乡) order by 县,乡 separator '|') "
            "from area),' ',(select group_concat(concat(序号,司机姓名,'/',司机身份证)) from 司机表))");
    };
    fill();
    const std::string original = stored();
    const QString path = file("base.xlsx");
    backUp({"县乡", "司机"}, path);
    struct Case {
        const char* button;
        const char* before; // the tables before the restore: as backed up, emptied or changed
        bool empty;         // what the restore leaves: nothing (删除) or the rows backed up
    } cases[] = {
        {"rbAppend", "delete", false},
        {"rbCover", "insert", false},
        {"rbUpdate", "", false},
        {"rbDel", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        fill();
        if (QString(c.before) == "delete") {
            env.admin.exec("delete from area");
            env.admin.exec("delete from 司机表");
        } else if (QString(c.before) == "insert") {
            env.admin.exec("insert into area(县,乡) values('南山县','')");
        }
        // The row added before 覆盖 is asked about and then gone; 删除 asks and counts what it removed.
        const bool added = QString(c.before) == "insert";
        restore({"县乡", "司机"}, path, c.button,
                added ? std::vector<Box>{{question("覆盖", {"县乡：现有4条记录，Excel中只有3条。"}, "县乡"),
                                          zv::forms::IDYES},
                                         "导入结束！\n县乡恢复前有4条记录，恢复后只有3条。"}
                : c.empty
                    ? std::vector<
                          Box>{{question(
                                    "删除",
                                    {"县乡：现有3条记录，其中与Excel中3条记录的关键字段相同的记录将被删除。",
                                     "司机：现有1条记录，其中与Excel中1条记录的关键字段相同的记录将被删除。"},
                                    "县乡、司机"),
                                zv::forms::IDYES},
                               "导入结束！\n县乡删除了3条记录。\n司机删除了1条记录。"}
                    : std::vector<Box>{"导入结束！"});
        EXPECT_EQ(stored(), c.empty ? "" : original) << memo.toStdString();
        EXPECT_FALSE(memo.contains("错误")) << memo.toStdString();
    }
    // The file dialogs name the workbooks in Chinese.
    for (const auto& shown : dialogs.shown()) {
        if (shown.kind == zv::forms::testing::DialogKind::OpenFile ||
            shown.kind == zv::forms::testing::DialogKind::SaveFile) {
            EXPECT_EQ(shown.text, "Excel工作簿|*.xlsx");
        }
    }
}

// A table emptied for the restore is refilled whole or kept as it was; the memo lists what failed.
TEST_F(BackupTest, CoverModeKeepsTheTableWhenARowFails) {
    const QString path = file("prices.xlsx");
    backUp({"水分单价"}, path);
    env.admin.exec("update wetprice set 价格=2500 where 编号=7");
    const std::string before = prices();
    openpyxlEdit(path, {"水分单价!B3=玉米", "水分单价!C3=议价", "水分单价!D3=14"}); // a second 玉米/议价/14
    restore({"水分单价"}, path, "rbCover",
            {savedSince(path, "水分单价"),
             keptTables("水分单价", {"水分单价有1行未能恢复（见恢复情况），该表保持恢复前的数据。"})});
    EXPECT_TRUE(memo.contains("第3行错误: “玉米-议价-14")) << memo.toStdString();
    EXPECT_EQ(prices(), before);
    EXPECT_TRUE(memo.contains("第3行错误")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("水分单价有1行未能恢复（见恢复情况），该表保持恢复前的数据。"))
        << memo.toStdString();
}

// A cell that is not a number fails its row, named by its column and cell; the other rows go on
// (追加) or the table stays as it was (覆盖).
TEST_F(BackupTest, ACellThatIsNotANumberFailsItsRow) {
    const QString path = file("prices.xlsx");
    backUp({"水分单价"}, path);
    const std::string before = prices();
    for (const char* cell : {"八百", "1,200"}) {
        SCOPED_TRACE(cell);
        openpyxlEdit(path, {QString("水分单价!E3=") + cell});
        const QString expected = QString("第3行错误: 价格（E3）不是数字：") + cell;

        env.admin.exec("delete from wetprice where 编号=8");
        restore({"水分单价"}, path, "rbAppend",
                {savedSince(path, "水分单价"), "导入结束！\n水分单价有2行未能恢复（见恢复情况）。"});
        EXPECT_TRUE(memo.contains(expected)) << memo.toStdString();
        EXPECT_EQ(prices(), "玉米/议价/14/2000");
        EXPECT_TRUE(memo.contains("水分单价成功0条，失败2条。")) << memo.toStdString();

        env.admin.exec(
            "insert into wetprice(编号,原粮品名,收购性质,水分,价格) values(8,'小麦','保护价',30,1500)");
        restore({"水分单价"}, path, "rbCover",
                {savedSince(path, "水分单价"),
                 keptTables("水分单价", {"水分单价有1行未能恢复（见恢复情况），该表保持恢复前的数据。"})});
        EXPECT_EQ(prices(), before);
        restore({"水分单价"}, path, "rbUpdate",
                {savedSince(path, "水分单价"), "导入结束！\n水分单价有1行未能恢复（见恢复情况）。"});
        EXPECT_TRUE(memo.contains(expected)) << memo.toStdString();
        EXPECT_EQ(prices(), before); // the stored row stays
    }
}

// 修改 replaces a row only when its new version goes in.
TEST_F(BackupTest, UpdateModeKeepsTheStoredRowWhenItsNewVersionIsRefused) {
    const QString path = file("prices.xlsx");
    backUp({"水分单价"}, path);
    openpyxlEdit(path, {"水分单价!E2=1e20", "水分单价!E3=1600"}); // 玉米's price does not fit the column
    restore({"水分单价"}, path, "rbUpdate",
            {savedSince(path, "水分单价"), "导入结束！\n水分单价有1行未能恢复（见恢复情况）。"});
    EXPECT_TRUE(memo.contains("第2行错误: ")) << memo.toStdString();
    EXPECT_EQ(prices(), "小麦/保护价/30/1600|玉米/议价/14/2000");
}

// Rows go in a page at a time; a page with a refused row goes row by row, each refusal told alone in
// the memo and counted in the closing box.
TEST_F(BackupTest, ARefusedRowInALongSheetIsToldAloneAndTheOthersGoIn) {
    const QString path = backUpBatch(1200);
    env.admin.exec("delete from 批量表 where 序号 not in (700, 1100)");
    restore({"批量表"}, path, "rbAppend", {"导入结束！\n批量表有2行未能恢复（见恢复情况）。"});
    const qsizetype first = memo.indexOf("第701行错误: “700");
    EXPECT_GE(first, 0) << memo.toStdString();
    EXPECT_GT(memo.indexOf("第1101行错误: “1100"), first) << memo.toStdString();
    EXPECT_TRUE(memo.contains("批量表成功1198条，失败2条。")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("批量表读取到第1202行。")) << memo.toStdString();
    EXPECT_EQ(value("select concat(count(*),'/',sum(序号)) from 批量表"), "1200/720600");
}

// A connection dropped in the middle of a 覆盖 restore takes nothing away: the table is restored whole
// on the connection opened again, or, when the server cannot be reached, stays as it was.
TEST_F(BackupTest, ADroppedConnectionTakesNothingAway) {
    const QString path = backUpBatch(3000);
    const std::string backedUp = batch();
    zv::odbc::testing::DroppingProxy proxy{env.database.server().port};
    ASSERT_NO_FATAL_FAILURE(loginThrough(proxy));
    using Drop = zv::odbc::testing::DroppingProxy::Drop;
    const QString lost = "与数据库的连接已中断，请检查网络和数据库服务器后重试。";
    const QString notRestored = "\n已恢复的表：无；未恢复的表：批量表。";
    struct Case {
        const char* name;
        std::function<void()> arm;
        std::vector<Box> messages;
        bool restored;
        bool alone = false; // the price editors' restore of the table alone
    };
    const auto outOfReach = [&] {
        proxy.armAt("delete from", Drop::Before, [&] { proxy.shut(); });
    };
    const Case cases[] = {
        {"reachable", [&] { proxy.armAfter("delete from", 3, Drop::Before); }, {"导入结束！"}, true},
        // Out of reach from the drop on: the restore has begun. Its own box tells it; the log row that
        // fails the same way is not told again.
        {"out of reach", outOfReach, {lost + notRestored}, false},
        {"out of reach, the table alone", outOfReach, {lost}, false, true},
        // The connection holding the table's restore lock, out of reach just before the COMMIT: the
        // restore, whose own connection goes on, is rolled back and says why.
        {"the lock's connection out of reach",
         [&] { proxy.armAt("select is_used_lock(concat('数据恢复/'", Drop::Before, [&] { proxy.shut(); }); },
         {"批量表恢复时与数据库的连接中断过，其间其他终端可能开始恢复该表，本次该表没有恢复。请稍后再恢复。" +
          notRestored},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("update 批量表 set 名称='改过' where 序号 <= 10");
        const std::string changed = batch();
        c.arm();
        if (c.alone)
            restoreAlone(path, c.messages);
        else
            restore({"批量表"}, path, "rbCover", c.messages);
        EXPECT_TRUE(proxy.fired());
        proxy.disarm();
        proxy.open();
        EXPECT_EQ(batch(), c.restored ? backedUp : changed);
    }
}

// A restore is long work: a call of it answered late, past the save's budget (shortened here) and the
// margin after which a save's call is cut, is waited for. Told restored, the table holds the rows once.
TEST_F(BackupTest, ARestoreAnsweredLatePastTheSaveBudgetIsNeverCut) {
    using Drop = zv::odbc::testing::DroppingProxy::Drop;
    const QString path = backUpBatch(1200);
    const std::string backedUp = batch();
    zv::odbc::testing::DroppingProxy proxy{env.database.server().port};
    ASSERT_NO_FATAL_FAILURE(loginThrough(proxy));
    const auto budget = zv::odbc::saveBudget();
    zv::odbc::setSaveBudget(std::chrono::seconds(1));
    struct Case {
        const char* name;
        std::function<void()> arm;
    };
    const Case cases[] = {
        {"its COMMIT",
         [&] {
             proxy.armAt("commit", Drop::StallPassed);
         }},
        {"a batch of rows",
         [&] {
             proxy.armAfter("savepoint restore_page", 1, Drop::StallPassed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from 批量表");
        c.arm();
        // The answer is held past the margin once the call is held; a restore that ended without it
        // (a failure) or a call that never comes ends the wait.
        std::atomic<bool> ended{false};
        std::thread answer([&] {
            waitUntil([&] { return proxy.fired() || ended; }, std::chrono::seconds(60));
            if (proxy.fired())
                std::this_thread::sleep_for(zv::odbc::kAnswerMargin + std::chrono::seconds(3));
            proxy.resume();
        });
        // The same sheet again, into the table emptied meanwhile: its key keeps any row from going in
        // twice, so that nothing is asked.
        restore({"批量表"}, path, "rbAppend", {"导入结束！"});
        ended = true;
        answer.join();
        EXPECT_TRUE(proxy.fired());
        proxy.disarm();
        EXPECT_TRUE(memo.contains("批量表成功1200条，失败0条。")) << memo.toStdString();
        EXPECT_EQ(batch(), backedUp);
    }
    zv::odbc::setSaveBudget(budget);
}

// A restore whose COMMIT's answer is lost finds out exactly whether the table was restored, by the mark
// its transaction wrote, and says so: also where the table, restored or not, holds what the fingerprint
// of its rows took for restored (two values swapped between rows that give the same sum), or another
// terminal that waited for the table the restore held added a row before the finding out.
TEST_F(BackupTest, ARestoreWhoseCommitAnswerIsLostTellsWhetherItRestored) {
    using Drop = zv::odbc::testing::DroppingProxy::Drop;
    const QString path = backUpBatch(600);
    const std::string backedUp = batch();
    // Two names whose swap between rows 1 and 2 keeps the sum of the rows' crc32.
    const QStringList pair =
        QString::fromStdString(
            value("select substring_index(group_concat(v order by v),',',2) from (select "
                  "concat('A',lpad(seq,5,'0')) "
                  "v from seq_1_to_3000) t group by cast(crc32(concat_ws(',',quote(1),quote(v)))"
                  " as signed) - cast(crc32(concat_ws(',',quote(2),quote(v))) as signed) "
                  "having count(*) > 1 limit 1"))
            .split(',');
    ASSERT_EQ(pair.size(), 2);
    env.admin.exec("update 批量表 set 名称=if(序号=1,?,?) where 序号 in (1,2)",
                   {pair[0].toStdString(), pair[1].toStdString()});
    const QString swapPath = file("swap.xlsx");
    backUp({"批量表"}, swapPath);
    const std::string swapBackedUp = batch();
    zv::odbc::testing::DroppingProxy proxy{env.database.server().port};
    ASSERT_NO_FATAL_FAILURE(loginThrough(proxy));
    const QString notRestored =
        "批量表恢复时与数据库的连接中断，经核对该表没有恢复。\n已恢复的表：无；未恢复的表：批量表。";
    const auto swapped = [&] {
        env.admin.exec("insert into 批量表 select seq, concat('第', seq, '行') from seq_1_to_600");
        env.admin.exec("update 批量表 set 名称=if(序号=1,?,?) where 序号 in (1,2)",
                       {pair[1].toStdString(), pair[0].toStdString()});
    };
    std::thread otherTerminal;
    const auto anotherTerminal = [&] {
        otherTerminal =
            std::thread([&] { env.admin.exec("insert into 批量表 values (100000, '另一终端')"); });
    };
    struct Case {
        const char* name;
        const char* mode;
        QString path;
        std::function<void()> before;    // the table before the restore (emptied otherwise)
        Drop drop;                       // the COMMIT's
        std::function<void()> meanwhile; // just before the COMMIT reaches the server
        QString told;
        bool restored;
    };
    const Case cases[] = {
        {"追加, answer lost", "rbAppend", path, {}, Drop::After, {}, "导入结束！", true},
        {"追加, not committed", "rbAppend", path, {}, Drop::Before, {}, notRestored, false},
        {"追加, answer lost, another terminal's row",
         "rbAppend",
         path,
         {},
         Drop::After,
         anotherTerminal,
         "导入结束！",
         true},
        {"覆盖, answer lost", "rbCover", path, {}, Drop::After, {}, "导入结束！", true},
        {"覆盖, not committed", "rbCover", path, {}, Drop::Before, {}, notRestored, false},
        {"覆盖 of swapped values, not committed",
         "rbCover",
         swapPath,
         swapped,
         Drop::Before,
         {},
         notRestored,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from 批量表");
        env.admin.exec("delete from restore_mark"); // no case asks about the one before
        if (c.before)
            c.before();
        const std::string before = batch();
        proxy.armAt("commit", c.drop, c.meanwhile);
        restore({"批量表"}, c.path, c.mode, {""});
        if (otherTerminal.joinable())
            otherTerminal.join();
        EXPECT_TRUE(proxy.fired());
        proxy.disarm();
        EXPECT_EQ(dialogs.shown().back().text.toStdString(), c.told.toStdString());
        EXPECT_EQ(memo.contains("批量表成功600条，失败0条。"), c.restored) << memo.toStdString();
        if (c.meanwhile) {
            EXPECT_EQ(value("select 名称 from 批量表 where 序号 > 600"), "另一终端");
            env.admin.exec("delete from 批量表 where 序号 > 600");
        }
        EXPECT_EQ(batch(), !c.restored ? before : c.path == path ? backedUp : swapBackedUp);
    }
}

// A restore whose COMMIT's answer is lost while the server cannot be reached names the table apart, as
// one it may have restored; the next restore of the table, by 数据恢复 or by a price editor's single-table
// restore, finds that one out first by its mark, also when the table changed since, and tells it as a
// restore. The lost restore's own box comes first, before the log row that cannot be written either.
TEST_F(BackupTest, ATableARestoreMayHaveRestoredIsNeverToldNotRestored) {
    using Drop = zv::odbc::testing::DroppingProxy::Drop;
    const QString path = backUpBatch(600);
    zv::odbc::testing::DroppingProxy proxy{env.database.server().port};
    ASSERT_NO_FATAL_FAILURE(loginThrough(proxy));
    const QString notThisTime = "\n本次没有恢复。核对之后，如需恢复，请再次恢复。";
    const QString outcome = "已恢复的表：无；可能已恢复的表（请核对）：批量表；未恢复的表：无。";
    const QString found =
        "上次恢复没有得到数据库的确认（连接中断或程序中途退出），经核对那次已经恢复：批量表。" + notThisTime;
    const QString foundOutcome = "已恢复的表：批量表；未恢复的表：无。";
    const QString mayBe =
        "批量表恢复时与数据库的连接中断，该表可能已经恢复。请在网络和数据库服务器恢复后核对该表。";
    const QString lost = "与数据库的连接已中断，请检查网络和数据库服务器后重试。";
    struct Case {
        const char* name;
        std::function<void()> meanwhile; // between the lost restore and the next
        bool lostAlone;                  // the lost restore is a single table's
        bool singleTable;                // the next
        QString told;                    // by the next
        std::string rows;
    };
    const Case cases[] = {
        {"left restored", [] {}, false, false, found + "\n" + foundOutcome, "600"},
        {"left restored, single table", [] {}, false, true, found, "600"},
        {"changed since", [&] { env.admin.exec("delete from 批量表 where 序号=1"); }, false, false,
         found + "\n" + foundOutcome, "599"},
        {"lost alone", [] {}, true, false, found + "\n" + foundOutcome, "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from 批量表");
        env.admin.exec("delete from restore_mark"); // no case asks about the one before
        proxy.armAt("commit", Drop::After, [&] { proxy.shut(); });
        if (c.lostAlone)
            restoreAlone(path, {mayBe, lost});
        else
            restore({"批量表"}, path, "rbAppend", {mayBe + "\n" + outcome, lost});
        EXPECT_TRUE(proxy.fired());
        proxy.disarm();
        proxy.open();
        EXPECT_TRUE(c.lostAlone || memo.endsWith(outcome)) << memo.toStdString();
        EXPECT_EQ(value("select count(*) from 批量表"), "600");
        c.meanwhile();
        if (c.singleTable) {
            restoreAlone(path, {""});
        } else {
            restore({"批量表"}, path, "rbAppend", {""});
            EXPECT_TRUE(memo.endsWith(foundOutcome)) << memo.toStdString();
        }
        EXPECT_EQ(dialogs.shown().back().text.toStdString(), c.told.toStdString());
        EXPECT_EQ(value("select count(*) from 批量表"), c.rows);
    }
}

// A restore whose connection is cut while its statement still runs on the server (a session the server
// keeps) runs again on a new connection once that session has ended: the lost attempt's own session is
// waited for, never taken for another terminal's.
TEST_F(BackupTest, ARestoreCutWhileItsStatementRunsWaitsForItsOwnLostSession) {
    using Drop = zv::odbc::testing::DroppingProxy::Drop;
    const QString path = backUpBatch(3000);
    const std::string backedUp = batch();
    env.admin.exec("update 批量表 set 名称='改过' where 序号 <= 10");
    zv::odbc::testing::DroppingProxy proxy{env.database.server().port};
    ASSERT_NO_FATAL_FAILURE(loginThrough(proxy));
    // Another terminal holds row 1, so that the restore's delete waits on the server after its cut.
    zv::odbc::Connection other = env.database.connect();
    other.exec("begin");
    other.query("select 名称 from 批量表 where 序号=1 for update");
    proxy.leaveServerSessions(true);
    proxy.armAt("delete from", Drop::Passed);
    // Row 1 is let go once the new attempt waits for the lost session's mark, or after a bound.
    std::atomic<bool> ended{false};
    std::thread letGo([&] {
        zv::odbc::Connection watch = env.database.connect();
        waitUntil(
            [&] {
                return ended || watch.queryText("select count(*) from information_schema.processlist where "
                                                "state='User lock'") != "0";
            },
            std::chrono::seconds(30));
        other.exec("rollback");
    });
    restore({"批量表"}, path, "rbCover", {""});
    ended = true;
    letGo.join();
    proxy.leaveServerSessions(false);
    EXPECT_TRUE(proxy.fired());
    EXPECT_EQ(dialogs.shown().back().text.toStdString(), "导入结束！");
    EXPECT_EQ(batch(), backedUp);
}

// A restore whose COMMIT waits on the server (behind another session's backup lock here) and loses
// its answer there is told the truth: killed by the server while it waited, it is found out exactly;
// cut while its session still waits in its COMMIT, it is told that the server is still at it (not that
// the server or the network is down), another terminal's restore of the table waits meanwhile, and
// the next restore finds it out once it has ended.
TEST_F(BackupTest, ACommitThatWaitedOnTheServerIsFoundOutOrToldWhy) {
    using Drop = zv::odbc::testing::DroppingProxy::Drop;
    const QString path = backUpBatch(600);
    const std::string backedUp = batch();
    env.admin.exec("update 批量表 set 名称='改过' where 序号 <= 10");
    const std::string changed = batch();
    zv::odbc::testing::DroppingProxy proxy{env.database.server().port};
    ASSERT_NO_FATAL_FAILURE(loginThrough(proxy));
    zv::odbc::Connection other = env.database.connect();
    // Commits wait while it is held; a global read lock would wait for the table the restore holds.
    const auto blockCommits = [&] {
        other.exec("backup stage start");
        other.exec("backup stage block_commit");
    };
    // The session of this test (the backup lock holds other programs' commits on the server too) waiting
    // for the backup lock in a statement that starts so, once one shows (bounded): its id, or "0".
    const auto waitingIn = [&](zv::odbc::Connection& watch, const char* statement) {
        std::string id;
        waitUntil(
            [&] {
                id = watch.queryText("select coalesce(max(id),0) from information_schema.processlist where "
                                     "db=database() and state='Waiting for backup lock' and info like ?",
                                     {statement});
                return id != "0";
            },
            std::chrono::seconds(30));
        return id;
    };
    const QString outcome = "已恢复的表：无；可能已恢复的表（请核对）：批量表；未恢复的表：无。";

    // Killed while it waits.
    proxy.armAt("commit", Drop::StallPassed, blockCommits);
    std::thread killer([&] {
        zv::odbc::Connection watch = env.database.connect();
        if (const std::string waiting = waitingIn(watch, "commit%"); waiting != "0") {
            watch.exec("kill connection ?", {waiting});
            // The backup lock goes once the killed session has gone, so that its COMMIT cannot run.
            waitUntil(
                [&] {
                    return watch.queryText("select count(*) from information_schema.processlist where id=?",
                                           {waiting}) == "0";
                },
                std::chrono::seconds(30));
        }
        other.exec("backup stage end");
        proxy.resume();
    });
    restore({"批量表"}, path, "rbCover", {""});
    killer.join();
    EXPECT_TRUE(proxy.fired());
    proxy.disarm();
    EXPECT_EQ(dialogs.shown().back().text.toStdString(),
              "批量表恢复时与数据库的连接中断，经核对该表没有恢复。\n已恢复的表：无；未恢复的表：批量表。");
    EXPECT_EQ(batch(), changed);

    // Cut while it waits, its session left on the server; the server gives up waiting for it first.
    const std::string waitBefore = value("select @@global.innodb_lock_wait_timeout");
    env.admin.exec("set global innodb_lock_wait_timeout=2");
    proxy.leaveServerSessions(true);
    proxy.armAt("commit", Drop::Passed, blockCommits);
    // The backup lock goes once the program, having told its outcome, writes its log row.
    std::thread letGo([&] {
        zv::odbc::Connection watch = env.database.connect();
        waitingIn(watch, "insert into syslog%");
        other.exec("backup stage end");
    });
    // While the box is shown, another terminal's restore of the table waits for it (and is cancelled).
    bool anotherTook = true;
    QString told, anotherTold;
    restore({"批量表"}, path, "rbCover", {}, [&] {
        dialogs.expectMessage("", zv::forms::IDOK, [&] {
            told = dialogs.shown().back().text;
            hestova::RestoreLocks another;
            anotherTook = another.take({{"批量表", "批量表"}}, nullptr);
        });
        dialogs.expectModal("RestoreWait", [&](QDialog& window) {
            anotherTold = window.findChild<QLabel*>("lblHolder")->text();
            window.findChild<QPushButton*>("btnCancel")->click();
            return window.result();
        });
    });
    letGo.join();
    EXPECT_FALSE(anotherTook);
    EXPECT_TRUE(anotherTold.startsWith("其他终端正在恢复数据（批量表）：由" + fmMain->UserName))
        << anotherTold.toStdString();
    env.admin.exec("set global innodb_lock_wait_timeout=?", {static_cast<qlonglong>(std::stoll(waitBefore))});
    proxy.leaveServerSessions(false);
    proxy.disarm();
    EXPECT_EQ(
        told.toStdString(),
        ("批量表恢复时与数据库的连接中断，数据库服务器还在处理那次恢复，暂时无法核对该表是否已经恢复。请稍后"
         "核对该表。\n" +
         outcome)
            .toStdString());
    restore({"批量表"}, path, "rbCover", {""});
    EXPECT_EQ(
        dialogs.shown().back().text.toStdString(),
        "上次恢复没有得到数据库的确认（连接中断或程序中途退出），经核对那次已经恢复：批量表。\n本次没有恢复"
        "。核对之后，如需恢复，请再次恢复。\n已恢复的表：批量表；未恢复的表：无。");
    EXPECT_EQ(batch(), backedUp);
}

// While the rows go in, the wait window's bar moves and says how far the restore is, also where no
// title bar shows the caption.
TEST_F(BackupTest, TheWaitWindowFollowsTheRowsAsTheyGoIn) {
    const QString path = backUpBatch(5000);
    for (const char* button : {"rbCover", "rbUpdate"}) {
        SCOPED_TRACE(button);
        QStringList shown; // the bar's words at each of its moves
        const QMetaObject::Connection watch = QObject::connect(fmWait->pgb, &QProgressBar::valueChanged,
                                                               [&] { shown.append(fmWait->pgb->text()); });
        restore({"批量表"}, path, button, {"导入结束！"});
        QObject::disconnect(watch);
        shown.removeDuplicates();
        const QStringList rows = shown.filter(QRegularExpression("^批量表 - \\d+$"));
        EXPECT_GE(rows.size(), 5) << shown.join(',').toStdString();
        EXPECT_EQ(value("select count(*) from 批量表"), "5000");
    }
}

// Whatever the restore asks the server, from its checks before the question to its log row, it asks
// with the wait window shown (painted, as it is shown), so that a server slow to answer leaves no blank
// window and no question answered already on the screen.
TEST_F(BackupTest, TheServerIsAskedWithTheWaitWindowShown) {
    const QString path = backUpBatch(300);
    struct Case {
        const char* name;
        std::vector<Box> messages;
    } cases[] = {
        {"not asked", {"导入结束！"}},
        {"asked",
         {{question("覆盖", {"批量表：现有301条记录，Excel中只有300条。"}, "批量表"), zv::forms::IDYES},
          "导入结束！\n批量表恢复前有301条记录，恢复后只有300条。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from 批量表 where 序号 > 300");
        if (c.messages.size() > 1)
            env.admin.exec("insert into 批量表 values (301, '多出的一行')");
        int calls = 0;
        QStringList unseen; // the calls made while no wait window showed
        // From the file dialog on.
        const std::size_t before = dialogs.shown().size();
        DM->ado.setBeforeCall([&] {
            ++calls;
            if (dialogs.shown().size() > before && !fmWait->isVisible())
                unseen.append(QString::number(calls));
        });
        restore({"批量表"}, path, "rbCover", c.messages);
        DM->ado.setBeforeCall({});
        EXPECT_GT(calls, 3);
        EXPECT_TRUE(unseen.isEmpty()) << unseen.join(",").toStdString();
    }
}

// A table without a primary key is read at a cost that grows with its rows alone, however long it is
// (paged by LIMIT and OFFSET, each page would read again the rows before it): every row once,
// duplicates and NULLs too.
TEST_F(BackupTest, ATableWithoutAKeyIsReadInLinearTime) {
    constexpr int kRows = 100000;
    env.admin.exec("create table 无键表 (名称 varchar(10) null, 数量 int null)");
    env.admin.exec("insert into 无键表 select if(seq % 3 = 0, null, '甲'), if(seq % 4 = 0, null, seq % 2) "
                   "from seq_1_to_" +
                   std::to_string(kRows));
    const std::string all =
        value("select group_concat(concat(v, '×', n) order by binary v) from (select "
              "ifnull(concat_ws('/',名称,数量),'') v, count(*) n from 无键表 group by v) c");
    zv::odbc::Connection& db = DM->ado;
    const auto rowsRead = [&] {
        return std::stoll(db.queryText("select sum(variable_value) from information_schema.session_status "
                                       "where variable_name like 'HANDLER_READ%'"));
    };
    zv::odbc::Transaction snapshot(db);
    hestova::TablePages pages(db, "无键表", 5000);
    const long long before = rowsRead();
    std::map<std::string, int> counts;
    while (pages.next())
        for (const zv::odbc::Row& row : pages.page().rows) {
            std::string cells;
            for (const zv::odbc::Value& cell : row)
                if (!cell.isNull())
                    cells += (cells.empty() ? "" : "/") + cell.toText();
            ++counts[cells];
        }
    EXPECT_LT(rowsRead() - before, 2 * kRows);
    snapshot.commit();
    std::string read;
    for (const auto& [cells, n] : counts)
        read += (read.empty() ? "" : ",") + cells + "×" + std::to_string(n);
    EXPECT_EQ(read, all);
}

// Every value of a table as text, NULL apart from '', in the order of `order`; `excluded` columns left
// out (those the database fills anew).
std::string tableText(zv::odbc::Connection& db, const std::string& table, const std::string& order,
                      const std::string& excluded = "''") {
    const zv::odbc::ResultSet columns =
        db.query("select column_name from information_schema.columns where table_schema = database() and "
                 "table_name = ? and column_name not in (" +
                     excluded + ") order by ordinal_position",
                 {table});
    std::string fields;
    for (const zv::odbc::Row& column : columns.rows)
        fields += ", ifnull(hex(" + zv::odbc::quoteIdentifier(column[0].toText()) + "), 'NULL')";
    return db.queryText("select group_concat(concat_ws(':'" + fields + ") order by " + order +
                        " separator '|') from " + zv::odbc::quoteIdentifier(table));
}

// What the backup wrote comes back as it was stored, in 覆盖 and 追加 alike: every row, whatever its
// first column holds ('' and NULL apart, blanks, "End", a carriage return, a leading zero), and every
// value of a voucher (a zero date, a control character, text that reads like an escape).
TEST_F(BackupTest, TheProgramsOwnBackupRestoresEveryValueAsStored) {
    env.admin.exec(
        "create table 首列表 (名称 varchar(20) null, 序号 int not null primary key, 备注 varchar(20) null)");
    env.admin.exec("insert into systbl values ('首列表','首列表','序号','',1,1)");
    const char* const texts[] = {"",     "   ",    " lead", "trail ",  "End",
                                 "x\ry", "x\r\ny", "007",   "_x0041_", "a\x01z"};
    int number = 1;
    env.admin.exec("insert into 首列表 values (null, 0, 'NULL')");
    for (const char* text : texts)
        env.admin.exec("insert into 首列表 values (?, ?, ?)", {text, number++, text});
    env.admin.exec("insert into area(县,乡) values ('','无县的乡'),('东县','甲乡'),('西县','乙乡')");
    env.admin.exec(
        "insert into "
        "foodin(分厂,凭证号,县,乡,检验员,姓名,地址,身份证,车牌号,录入员,市,毛重时间,结算时间,水分) "
        "values ('本厂',1,'','   ',' lead','trail ','x\ry','007','a\x01z','End','_x0041_',"
        "'0000-00-00 00:00:00',null,14.5),('本厂',2,null,'乡','','张三','x\r\ny','','','end','',"
        "'2024-05-10 09:30:05','2024-05-10 10:00:00',null)");
    const auto stored = [this] {
        return tableText(env.admin, "首列表", "序号") + "\n" + tableText(env.admin, "area", "县,乡") + "\n" +
               tableText(env.admin, "foodin", "凭证号", "'流水号','时间戳'");
    };
    const std::string before = stored();
    const QStringList captions{"首列表", "县乡", "入库凭证"};
    const QString path = file("exact.xlsx");
    backUp(captions, path);
    const std::pair<const char*, QStringList> cases[] = {
        {"rbCover",
         {"update 首列表 set 备注='改'", "delete from area where 县=''", "update foodin set 姓名='改过'"}},
        {"rbAppend", {"delete from 首列表", "delete from area", "delete from foodin"}},
    };
    for (const auto& [button, changes] : cases) {
        SCOPED_TRACE(button);
        for (const QString& change : changes)
            env.admin.exec(change.toStdString());
        restore(captions, path, button, {"导入结束！"});
        EXPECT_EQ(stored(), before) << memo.toStdString();
        EXPECT_TRUE(memo.contains("首列表读取到第13行。")) << memo.toStdString();
        EXPECT_TRUE(memo.contains("县乡成功3条，失败0条。")) << memo.toStdString();
    }
}

// Before every restore the clerk is told of the sheets another program saved since the backup. Where
// such a sheet still carries the backup's record, its texts come back as the cells hold them, blanks and
// all: only an empty cell is read as in a sheet made by hand.
TEST_F(BackupTest, ASavedBackupIsToldBeforeEveryRestoreAndKeepsItsTexts) {
    env.admin.exec("create table 空格表 (序号 int not null primary key, 名称 varchar(20) null, 备注 "
                   "varchar(20) not null)");
    env.admin.exec("insert into systbl values ('空格表','空格表','序号','',1,1)");
    env.admin.exec(
        "insert into 空格表 values (1,' lead','trail '),(2,'   ',''),(3,null,'x'),(4,'  ','\u3000全角')");
    const std::string before = tableText(env.admin, "空格表", "序号");
    const QString path = file("blanks.xlsx");
    backUp({"空格表"}, path);
    openpyxlEdit(path, {});
    for (const auto& [mode, change] : {std::pair{"rbAppend", "delete from 空格表"},
                                       std::pair{"rbUpdate", "update 空格表 set 名称='x', 备注='y'"}}) {
        SCOPED_TRACE(mode);
        env.admin.exec(change);
        restore({"空格表"}, path, mode, {savedSince(path, "空格表"), "导入结束！"});
        EXPECT_EQ(tableText(env.admin, "空格表", "序号"), before) << memo.toStdString();
    }
}

// A 覆盖 that would leave a table fewer rows than it holds asks before it deletes anything, naming the
// table with both figures; 否 and 取消 leave it as it is (取消 the other tables too), 是 empties it and
// the closing box says so.
TEST_F(BackupTest, ACoverThatLeavesFewerRowsAsksFirst) {
    env.admin.exec("delete from cartype");
    env.admin.exec(
        "insert into cartype(车马标志,最小重量) values ('大货车',5000),('小货车',null),('马车',300)");
    const QString path = file("cars.xlsx");
    backUp({"车马标志", "水分单价"}, path);
    QStringList emptied;
    for (const char* cell : {"A", "B", "C"})
        for (int row = 2; row <= 4; ++row)
            emptied << QString("车马标志!%1%2=null").arg(cell).arg(row);
    openpyxlEdit(path, emptied);
    const QString asked = question("覆盖", {"车马标志：现有3条记录，Excel中只有0条。"}, "车马标志");
    const QString saved = savedSince(path, "车马标志、水分单价");
    struct Case {
        const char* name;
        std::vector<Box> messages;
        const char* cars;
        const char* price; // 玉米's, changed to 2500 before
        QString told;      // in the memo
    } cases[] = {
        {"否",
         {saved, {asked, zv::forms::IDNO}, keptTables("车马标志")},
         "3",
         "2000",
         "车马标志保持恢复前的数据。"},
        {"取消", {saved, {asked, zv::forms::IDCANCEL}}, "3", "2500", "本次没有恢复。"},
        {"是",
         {saved, {asked, zv::forms::IDYES}, "导入结束！\n车马标志恢复前有3条记录，恢复后只有0条。"},
         "0",
         "2000",
         "车马标志成功0条，失败0条。\n车马标志恢复前有3条记录，恢复后只有0条。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("update wetprice set 价格=2500 where 原粮品名='玉米'");
        // A table kept is free to other terminals from then on, while the others restore.
        bool keptHeld = false;
        DM->ado.setBeforeCall([&] {
            if (restoring && restoring->Memo1->toPlainText().contains("车马标志保持恢复前的数据。"))
                keptHeld = keptHeld || !restoreLockFree("cartype");
        });
        restore({"车马标志", "水分单价"}, path, "rbCover", c.messages);
        DM->ado.setBeforeCall({});
        EXPECT_FALSE(keptHeld);
        EXPECT_EQ(value("select count(*) from cartype"), c.cars);
        EXPECT_EQ(value("select cast(价格 as signed) from wetprice where 原粮品名='玉米'"), c.price);
        EXPECT_TRUE(memo.contains(c.told)) << memo.toStdString();
        const auto question = std::find_if(dialogs.shown().begin(), dialogs.shown().end(),
                                           [&](const auto& shown) { return shown.text == asked; });
        ASSERT_NE(question, dialogs.shown().end());
        EXPECT_EQ(question->flags & 0xF00, unsigned(zv::forms::MB_DEFBUTTON2)) << "Enter keeps the rows";
    }
}

// 修改 of a table whose keys hold no unique key makes the rows of one key one: it asks first, and the
// closing box gives the figures.
TEST_F(BackupTest, AnUpdateThatLeavesFewerRowsAsksFirst) {
    env.admin.exec("delete from foodlevel");
    insertTwoGrades();
    const QString path = file("grades-update.xlsx");
    backUp({"等级"}, path);
    env.admin.exec("insert into foodlevel(原粮品名,收购性质,等级) values ('玉米','议价','一等')");
    const QString asked =
        question("修改",
                 {"等级的关键字段（原粮品名、收购性质、等级）不唯一，关键字段相同的多条记录只会留下"
                  "Excel中的一条：现有3条记录，Excel中有2条。"},
                 "等级");
    restore({"等级"}, path, "rbUpdate", {{asked, zv::forms::IDNO}, keptTables("等级")});
    EXPECT_EQ(value("select count(*) from foodlevel"), "3");
    restore({"等级"}, path, "rbUpdate",
            {{asked, zv::forms::IDYES}, "导入结束！\n等级恢复前有3条记录，恢复后只有2条。"});
    EXPECT_EQ(value("select count(*) from foodlevel"), "2");
}

// 追加 asks before it takes again rows a table already holds: into a table without a key (its rows and
// the sheet's counted), or of a sheet already appended from the same workbook; 否 leaves the table as
// it is. Rows refused (a backup appended into the depot it came from) go into the memo, and one box at
// the end counts them.
TEST_F(BackupTest, AnAppendThatTakesRowsAgainAsksFirstAndCountsTheRefused) {
    env.admin.exec("create table 无键表 (名称 varchar(20) not null)");
    env.admin.exec("insert into 无键表 select concat('第', seq, '行') from seq_1_to_300");
    env.admin.exec("insert into systbl values ('无键表','无键表','名称','',1,1)");
    const QString path = file("keyless.xlsx");
    backUp({"无键表"}, path);
    const QString keyless =
        "无键表不检查重复的记录（没有唯一键），会再次加入表中已有的记录：现有300条记录，Excel中有300条。";
    env.admin.exec("delete from 无键表");
    restore({"无键表"}, path, "rbAppend", {"导入结束！"});
    EXPECT_EQ(value("select count(*) from 无键表"), "300");
    restore({"无键表"}, path, "rbAppend",
            {{question("追加", {keyless, appendedBefore("无键表")}, "无键表"), zv::forms::IDNO},
             keptTables("无键表")});
    EXPECT_EQ(value("select count(*) from 无键表"), "300");
    EXPECT_TRUE(memo.contains("无键表保持恢复前的数据。")) << memo.toStdString();
    // Another workbook of the same rows: only the missing key is told.
    const QString again = file("keyless-again.xlsx");
    openpyxlEdit(path, {});
    QFile::rename(path, again);
    restore({"无键表"}, again, "rbAppend",
            {savedSince(again, "无键表"),
             {question("追加", {keyless}, "无键表"), zv::forms::IDYES},
             "导入结束！"});
    EXPECT_EQ(value("select count(*) from 无键表"), "600");

    // A key of the database's own numbers only (等级's 编号, named 自生成字段) keeps out no row.
    insertTwoGrades();
    const QString grades = file("grades.xlsx");
    const QString held = QString::fromStdString(value("select count(*) from foodlevel"));
    backUp({"等级"}, grades);
    restore({"等级"}, grades, "rbAppend",
            {{question("追加",
                       {"等级不检查重复的记录（没有唯一键），会再次加入表中已有的记录：现有" + held +
                        "条记录，Excel中有" + held + "条。"},
                       "等级"),
              zv::forms::IDNO},
             keptTables("等级")});
    EXPECT_EQ(value("select count(*) from foodlevel"), held.toStdString());

    // Every row refused: one box.
    const QString batch = backUpBatch(300);
    // Again: its key refuses every row, so that nothing can go in twice and nothing is asked.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        restore({"批量表"}, batch, "rbAppend", {"导入结束！\n批量表有300行未能恢复（见恢复情况）。"});
        EXPECT_TRUE(memo.contains("第301行错误: “300")) << memo.toStdString();
        EXPECT_TRUE(memo.contains("批量表成功0条，失败300条。")) << memo.toStdString();
        EXPECT_EQ(value("select count(*) from 批量表"), "300");
    }
}

// A save that waited at a held table and went in before the restore held it is never removed on an
// answer given before it: the restore counts the rows again once it holds the table, and keeps it where
// the new figures would be asked about (覆盖); a 修改 by keys, never asked about, goes on.
TEST_F(BackupTest, ASaveThatSlipsInBeforeTheHoldIsNeverRemovedUnasked) {
    const QString path = backUpBatch(20);
    zv::odbc::Connection watch = env.database.connect();
    const auto waiting = [&](const char* statement) {
        return watch.queryText("select count(*) from information_schema.processlist where db=database() and "
                               "info like ?",
                               {std::string(statement) + "%"}) != "0";
    };
    const QString kept =
        keptTables("批量表", {"批量表：其他终端在此期间保存了1条记录（询问时有20条记录，现在有21"
                              "条），该表保持恢复前的数据，请重新恢复。"});
    const struct {
        const char* mode;
        QStringList told;  // the first when the save goes in first, as the server orders them
        std::string first; // row 1 afterwards
    } cases[] = {
        {"rbCover", {kept, "导入结束！"}, "改过"},
        {"rbUpdate", {"导入结束！"}, "第1行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        env.admin.exec("delete from 批量表 where 序号=21");
        env.admin.exec("update 批量表 set 名称='改过' where 序号=1");
        // Another session holds the table as a restore does.
        zv::odbc::Connection holder = env.database.connect();
        holder.exec("set autocommit=0");
        holder.exec("lock tables 批量表 write concurrent");
        std::thread save([&] {
            zv::odbc::Connection terminal = env.database.connect();
            terminal.exec("insert into 批量表 values (21, '另一终端的车')");
        });
        EXPECT_TRUE(waitUntil([&] { return waiting("insert into 批量表"); }, std::chrono::seconds(30)));
        // The hold ends once the restore, asked nothing (20 rows in the table and the sheet), waits for it.
        std::thread letGo([&] {
            waitUntil([&] { return waiting("lock tables"); }, std::chrono::seconds(30));
            holder.exec("commit");
            holder.exec("unlock tables");
        });
        restore({"批量表"}, path, c.mode, {""});
        letGo.join();
        save.join();
        EXPECT_EQ(value("select 名称 from 批量表 where 序号=21"), "另一终端的车");
        EXPECT_EQ(value("select count(*) from 批量表"), "21");
        const QString told = dialogs.shown().back().text;
        EXPECT_TRUE(c.told.contains(told)) << told.toStdString();
        if (told == c.told.front())
            EXPECT_EQ(value("select 名称 from 批量表 where 序号=1"), c.first);
    }
}

// Two restores of one table never meet: the second waits from before its question until the first's
// COMMIT, in a window that names who restores the table, then sees the first's rows and mark and asks;
// 取消 there restores nothing.
TEST_F(BackupTest, ARestoreWaitsForAnotherRestoreOfItsTable) {
    env.admin.exec("delete from foodlevel");
    insertTwoGrades();
    const QString path = file("grades-twice.xlsx");
    backUp({"等级"}, path);
    const QString digest = [&] {
        zv::excel::WorkbookReader workbook(path);
        workbook.check({"等级"});
        return workbook.sheetDigest("等级");
    }();
    struct Case {
        const char* name;
        bool waits; // or cancels
        std::vector<Box> messages;
        const char* rows;
        QString told;                          // in the memo
        std::pair<QString, QString> restoring; // by the other terminal
    } cases[] = {
        {"waits",
         true,
         {{"", zv::forms::IDNO}, keptTables("等级")},
         "4",
         "等级保持恢复前的数据。",
         {"等级", "foodlevel"}},
        {"cancels", false, {}, "2", "本次没有恢复。", {"等级", "foodlevel"}},
        // Every restore writes restore_mark whole: one at a time on the database.
        {"another table", false, {}, "2", "本次没有恢复。", {"车马标志", "cartype"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from restore_mark");
        const QString waiting = "其他终端正在恢复数据（" + c.restoring.first + "）：由" + fmMain->UserName +
                                "（终端" + fmMain->TerminalMac;
        // Another terminal's restore holds its table.
        auto other = std::make_unique<hestova::RestoreLocks>();
        ASSERT_TRUE(other->take({c.restoring}, nullptr));
        QString told;
        const auto waitWindow = [&] {
            dialogs.expectModal("RestoreWait", [&](QDialog& window) {
                told = window.findChild<QLabel*>("lblHolder")->text();
                if (!c.waits) {
                    window.findChild<QPushButton*>("btnCancel")->click();
                    return window.result();
                }
                // That restore appends the sheet and commits.
                env.admin.exec("insert into foodlevel(原粮品名,收购性质,等级) select 原粮品名,收购性质,等级 "
                               "from foodlevel");
                env.admin.exec("insert into restore_mark(标记,数据表,方式,工作表摘要) values "
                               "(uuid(),'foodlevel','追加',?)",
                               {digest.toStdString()});
                other.reset();
                return window.exec();
            });
        };
        restore({"等级"}, path, "rbAppend", c.messages, waitWindow);
        if (c.waits) {
            ASSERT_GE(dialogs.shown().size(), 2u);
            EXPECT_EQ(dialogs.shown()[dialogs.shown().size() - 2].text,
                      question("追加",
                               {"等级不检查重复的记录（没有唯一键），会再次加入表中已有的记录：现有4条记录，E"
                                "xcel中有2条。",
                                appendedBefore("等级")},
                               "等级"));
        }
        EXPECT_TRUE(told.startsWith(waiting)) << told.toStdString();
        EXPECT_EQ(value("select count(*) from foodlevel"), c.rows);
        EXPECT_TRUE(memo.contains(c.told)) << memo.toStdString();
        other.reset();
        env.admin.exec(
            "delete from foodlevel where 编号 > (select min(编号)+1 from (select 编号 from foodlevel) f)");
    }
}

// Another terminal's restore whose program stopped: the session that holds its locks idles without the
// pings of a live program. The clerk who waits for it is told so once it has idled past two pings, with
// where it connects from and when the server ends it.
TEST_F(BackupTest, AWaitForARestoreWhoseProgramStoppedSaysSo) {
    // Its connection is opened with the usual pings (none within the test); the programs are taken to
    // ping every second from here, so that a session idle for 3 s is a stopped program's.
    hestova::RestoreLocks stopped;
    ASSERT_TRUE(stopped.take({{"等级", "foodlevel"}}, nullptr));
    const std::string session =
        value("select is_used_lock(concat('数据恢复/',md5(concat(database(),'/','restore_mark'))))");
    const zv::odbc::SessionLiveness usual = zv::odbc::Connection::liveness();
    zv::odbc::SessionLiveness quick = usual;
    quick.keepAwake = std::chrono::milliseconds(1000);
    zv::odbc::Connection::setLiveness(quick);
    const std::shared_ptr<void> restoreLiveness(nullptr,
                                                [&](void*) { zv::odbc::Connection::setLiveness(usual); });
    QString told;
    dialogs.expectModal("RestoreWait", [&](QDialog& window) {
        const auto* label = window.findChild<QLabel*>("lblHolder");
        EXPECT_TRUE(waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return label->text().contains("停住");
            },
            std::chrono::seconds(30)));
        told = label->text();
        EXPECT_GE(window.height(), window.heightForWidth(window.width())); // no line cut off
        window.findChild<QPushButton*>("btnCancel")->click();
        return window.result();
    });
    hestova::RestoreLocks waiting;
    EXPECT_FALSE(waiting.take({{"等级", "foodlevel"}}, nullptr));
    const QString host = QString::fromStdString(value(
        "select substring_index(host,':',1) from information_schema.processlist where id=?", {session}));
    const QString at = told.section("服务器在", 1).section("结束它", 0, 0);
    ASSERT_FALSE(at.isEmpty()) << told.toStdString();
    EXPECT_EQ(told.section('\n', 1, 1).toStdString(),
              ("那里的程序长时间没有回应，可能停住了（数据库中来自" + host +
               "的连接仍占用着）：这个连接一直空闲的话，"
               "服务器在" +
               at + "结束它，那次恢复随之结束；关闭那里的程序可以更早结束等待。")
                  .toStdString());
    // The time told is when the session ends while it stays idle (whole seconds on both sides).
    const std::string late =
        value("select timestampdiff(second,now() - interval time second + interval ? "
              "second,?) from information_schema.processlist where id=?",
              {static_cast<qint64>(usual.serverIdleEnd.count()), at.toStdString(), session});
    EXPECT_LE(std::abs(std::stoi(late)), 2) << late;
}

// A holder row left by an earlier run of the server names a session number that a new session may be
// given again: that restore ended with its server, and this one takes the table at once.
TEST_F(BackupTest, AHolderRowOfAnEarlierServerRunIsNoRestore) {
    hestova::RestoreLocks locks;
    // The locks' connection is the newest session on this test's database.
    const std::string session =
        value("select max(id) from information_schema.processlist where db=database()");
    env.admin.exec("replace into restore_holder(数据表,表名,连接,终端,操作员,开始) values "
                   "('foodlevel','等级',?,'AA:BB','前一次',now())",
                   {session});
    EXPECT_TRUE(locks.take({{"等级", "foodlevel"}}, nullptr));
    EXPECT_EQ(dialogs.shown().size(), 0u);
}

// A unique key whose column may be empty is no key for a row where it is empty (司机 is keyed by 序号
// alone, and drivers without one are saved): 修改 and 追加 of such rows ask first, as of a table without
// a key, and 修改 takes the place of one stored row for one sheet row, never of every row without a 序号.
TEST_F(BackupTest, RowsWithAnEmptyUniqueKeyAreKeyless) {
    env.admin.exec("delete from 司机表");
    env.admin.exec("insert into 司机表(序号,司机姓名) values ('1','赵'),(null,'钱'),(null,'孙')");
    const QString path = file("drivers.xlsx");
    backUp({"司机"}, path);
    const auto drivers = [this] {
        return value(
            "select group_concat(concat(司机姓名,'/',ifnull(序号,'-')) order by 司机姓名,编号) from 司机表");
    };
    const std::string stored = drivers();
    const QString updated = question("修改",
                                     {"司机的关键字段（序号）在Excel中有2条记录为空，这些记录不能按关键字段修"
                                      "改：表中与其完全相同的记录保持"
                                      "不变，其余作为新记录加入，会重复加入已有的记录：现有3条记录。"},
                                     "司机");
    const QString appended = question("追加",
                                      {"司机的唯一键（序号）在Excel中有2条记录为空，这些记录不检查重复，会再"
                                       "次加入表中已有的记录：现有3条记录。"},
                                      "司机");
    struct Case {
        const char* name;
        const char* button;
        std::vector<Box> messages;
        std::string rows;
    } cases[] = {
        {"修改", "rbUpdate", {{updated, zv::forms::IDYES}, "导入结束！"}, stored},
        {"追加, 否", "rbAppend", {{appended, zv::forms::IDNO}, keptTables("司机")}, stored},
        {"追加, 是",
         "rbAppend",
         {{appended, zv::forms::IDYES}, "导入结束！\n司机有1行未能恢复（见恢复情况）。"},
         "孙/-,孙/-,赵/1,钱/-,钱/-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore({"司机"}, path, c.button, c.messages);
        EXPECT_EQ(drivers(), c.rows) << memo.toStdString();
    }
}

// A row without a key stands for a stored row equal to it byte for byte (not as the table's collation
// compares: letter case and trailing blanks count), once for each copy the table held; 删除 names the
// sheet rows that found no such row.
TEST_F(BackupTest, AKeylessRowMatchesOnlyItsExactTwin) {
    env.admin.exec("delete from 司机表");
    env.admin.exec(
        "insert into 司机表(司机姓名,车牌号) values ('李四','鲁A00001'),('李四','鲁A00001'),('王五','鲁B1')");
    const QString path = file("twins.xlsx");
    backUp({"司机"}, path);
    const auto drivers = [this] {
        return value("select group_concat(concat(司机姓名,'/',车牌号) order by binary 司机姓名,binary 车牌号 "
                     "separator '|') from 司机表");
    };
    struct Case {
        const char* name;
        const char* button;
        QString told;
        std::string rows;
        const char* counted; // in the memo
    } cases[] = {
        {"修改", "rbUpdate", "导入结束！", "李四/鲁A00001|李四/鲁A00001|李四/鲁a00001|王五/鲁B1|王五 /鲁B1",
         "司机成功3条，失败0条。"},
        {"删除", "rbDel",
         "导入结束！\n司机：Excel中第3、4行在表中没有完全相同的记录，没有删除。\n司机删除了1条记录。",
         "李四/鲁a00001|王五 /鲁B1", "司机成功1条，失败0条。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from 司机表");
        env.admin.exec("insert into 司机表(司机姓名,车牌号) values "
                       "('李四','鲁a00001'),('李四','鲁A00001'),('王五 ','鲁B1')");
        restore({"司机"}, path, c.button, {{"", zv::forms::IDYES}, c.told});
        EXPECT_EQ(drivers(), c.rows) << memo.toStdString();
        EXPECT_TRUE(memo.contains(c.counted)) << memo.toStdString();
    }
}

// A copy of a workbook with one of its parts changed.
void changePart(const QString& from, const QString& to, const QString& part,
                const std::function<void(QByteArray&)>& change) {
    std::vector<zv::excel::ZipEntry> entries = zv::excel::readZip(from);
    for (zv::excel::ZipEntry& entry : entries)
        if (entry.name == part)
            change(entry.data);
    zv::excel::writeZip(to, entries, false);
}

// A workbook of an older version, without the record of what it wrote, restores as it always did: to
// the first empty cell in column A, the texts trimmed.
TEST_F(BackupTest, AnOlderBackupRestoresAsBefore) {
    env.admin.exec("insert into area(县,乡) values ('东县',''),('东县',' 甲乡 '),('西县','乙乡')");
    const QString path = file("area.xlsx");
    backUp({"县乡"}, path);
    changePart(path, path, "xl/workbook.xml", [](QByteArray& xml) {
        xml = QString::fromUtf8(xml).remove(QRegularExpression("<definedNames>.*</definedNames>")).toUtf8();
    });
    env.admin.exec("delete from area");
    restore({"县乡"}, path, "rbCover", {"导入结束！"});
    EXPECT_EQ(value("select group_concat(concat(县,'/',乡) order by 县,乡 separator '|') from area"),
              "东县/|东县/甲乡|西县/乙乡");
}

// A restore that stops part way takes nothing away: a sheet damaged in its middle, or one the backup
// wrote that ends before the rows it wrote.
TEST_F(BackupTest, ARestoreStoppedPartWayLeavesTheTableAsItWas) {
    const QString path = backUpBatch(1200);
    env.admin.exec("update 批量表 set 名称='改过' where 序号=1");
    const std::string before = batch();
    const QString sheet = "xl/worksheets/sheet1.xml", book = "xl/workbook.xml";
    changePart(path, file("damaged.xlsx"), sheet,
               [](QByteArray& xml) { xml.replace("<row r=\"700\">", "<row r=\"700\"><"); });
    changePart(path, file("short.xlsx"), book,
               [](QByteArray& xml) { xml.replace("&quot;1201;", "&quot;1205;"); });
    const std::pair<const char*, QString> cases[] = {
        {"damaged.xlsx", "已损坏"},
        {"short.xlsx", "批量表在第1202行提前结束，备份时写到了第1205行，该表保持恢复前的数据。"},
    };
    for (const auto& [name, told] : cases) {
        SCOPED_TRACE(name);
        const bool sheetChanged = QString(name) == "damaged.xlsx";
        restore({"批量表"}, file(name), "rbCover",
                sheetChanged ? std::vector<Box>{savedSince(file(name), "批量表"), ""} : std::vector<Box>{""});
        EXPECT_TRUE(dialogs.shown().back().text.contains(told)) << dialogs.shown().back().text.toStdString();
        EXPECT_EQ(batch(), before);
        EXPECT_FALSE(memo.contains("成功")) << memo.toStdString();
    }
}

// A backup that another program saved since (openpyxl's load and save) is read by the hand-made rules.
// Where a sheet that still carries the backup's record of its rows ends at an empty first cell before
// or at the last of those rows while values follow (in that row or after it), the table keeps its rows
// in 覆盖 and 追加 alike, and the clerk is told; before 覆盖 he is told once that the workbook was saved
// since. A sheet without the record ends at its blank row; a 覆盖 that would empty the table so is asked
// first.
TEST_F(BackupTest, ABackupSavedSinceNeverEmptiesATableWithoutAWord) {
    env.admin.exec("insert ignore into foodkind values ('玉米'),('小麦')");
    env.admin.exec("insert into area(县,乡) values ('','无县的乡')");
    const QString oneRow = file("one-row.xlsx");
    backUp({"县乡", "原粮品名"}, oneRow);
    openpyxlEdit(oneRow, {});
    env.admin.exec("insert into area(县,乡) values ('东县','甲乡'),('西县','乙乡'),('西县','丙乡')");
    const auto stored = [this] {
        return value("select concat((select group_concat(原粮品名 order by 原粮品名) from foodkind),' ',"
                     "ifnull((select group_concat(concat(县,'/',乡) order by 县,乡) from area),''))");
    };
    const QString saved = file("saved.xlsx");
    backUp({"县乡", "原粮品名"}, saved);
    openpyxlEdit(saved, {});
    const QString bare = file("bare.xlsx");
    changePart(saved, bare, "xl/workbook.xml", [](QByteArray& xml) {
        xml = QString::fromUtf8(xml).remove(QRegularExpression("<definedNames>.*</definedNames>")).toUtf8();
    });
    const auto kept = [](int records) {
        return keptAtRow2("县乡", records);
    };
    env.admin.exec("delete from area where 乡='丙乡'");
    const std::string changed = stored();
    // The sheet without the record ends at its nameless row: the clerk is asked first.
    const QString emptied = question("覆盖", {"县乡：现有3条记录，Excel中只有0条。"}, "县乡");
    struct Case {
        const char* name;
        QString path;
        const char* button;
        std::vector<Box> messages;
        std::string rows;
        QString told;
    } cases[] = {
        {"覆盖",
         saved,
         "rbCover",
         {savedSince(saved, "县乡、原粮品名"), keptTables("县乡", {kept(4)})},
         changed,
         kept(4)},
        {"追加",
         saved,
         "rbAppend",
         {savedSince(saved, "县乡、原粮品名"), keptTables("县乡", {kept(4)})},
         changed,
         kept(4)},
        {"覆盖, one row",
         oneRow,
         "rbCover",
         {savedSince(oneRow, "县乡、原粮品名"), keptTables("县乡", {kept(1)})},
         changed,
         kept(1)},
        {"覆盖, no record, 否",
         bare,
         "rbCover",
         {{emptied, zv::forms::IDNO}, keptTables("县乡")},
         changed,
         "县乡保持恢复前的数据。"},
        {"覆盖, no record, 是",
         bare,
         "rbCover",
         {{emptied, zv::forms::IDYES}, "导入结束！\n县乡恢复前有3条记录，恢复后只有0条。"},
         "小麦,玉米 ",
         "县乡读取到第2行。\n县乡成功0条，失败0条。\n县乡恢复前有3条记录，恢复后只有0条。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.admin.exec("delete from foodkind");
        restore({"县乡", "原粮品名"}, c.path, c.button, c.messages);
        EXPECT_EQ(stored(), c.rows);
        EXPECT_TRUE(memo.contains("原粮品名成功2条，失败0条。")) << memo.toStdString();
        EXPECT_TRUE(memo.contains(c.told)) << memo.toStdString();
    }
}

// openpyxl deletes a sheet without renumbering the other sheets' records: each sheet is still read by
// its own. Sheets that end at an empty first cell while values follow keep their tables in 覆盖 and 追加
// alike, and the clerk is told the figures the backup wrote for that very sheet.
TEST_F(BackupTest, ASheetDeletedSinceTheBackupLeavesTheOthersTheirOwnRecords) {
    env.admin.exec("delete from cartype");
    env.admin.exec("insert into cartype(车马标志) values ('大货车'),('小货车')");
    env.admin.exec("delete from foodtype");
    env.admin.exec("insert into foodtype values (''),('干粮'),('潮粮'),('筛漏子')");
    env.admin.exec("insert ignore into foodkind values ('玉米'),('小麦')");
    env.admin.exec("insert into area(县,乡) values ('','无县的乡'),('东县','甲乡')");
    const QString path = file("deleted.xlsx");
    backUp({"县乡", "车马标志", "原粮品名", "原粮类型"}, path); // the sheets in this order
    openpyxlEdit(path, {"-车马标志"});
    const auto stored = [this] {
        return value("select concat_ws(' ', (select group_concat(原粮品名 order by 原粮品名) from foodkind),"
                     "(select group_concat(原粮类型 order by 原粮类型) from foodtype),"
                     "(select group_concat(concat(县,'/',乡) order by 县,乡) from area))");
    };
    const std::string kinds = value("select group_concat(原粮品名 order by 原粮品名) from foodkind");
    env.admin.exec("delete from foodtype where 原粮类型='潮粮'");
    env.admin.exec("delete from area where 乡='甲乡'");
    const std::string changed = stored();
    for (const char* button : {"rbCover", "rbAppend"}) {
        SCOPED_TRACE(button);
        env.admin.exec("delete from foodkind");
        restore({"县乡", "原粮品名", "原粮类型"}, path, button,
                {savedSince(path, "县乡、原粮品名、原粮类型"),
                 keptTables("县乡、原粮类型", {keptAtRow2("县乡", 2), keptAtRow2("原粮类型", 4)})});
        EXPECT_EQ(stored(), changed);
        EXPECT_EQ(value("select group_concat(原粮品名 order by 原粮品名) from foodkind"), kinds);
    }
}

// A restore stopped by a damaged sheet keeps the tables it restored before it and leaves the others as
// they were; its box and the memo say which are which.
TEST_F(BackupTest, AStoppedRestoreSaysWhichTablesItRestored) {
    env.admin.exec("insert ignore into foodkind values ('玉米'),('小麦')");
    env.admin.exec("insert into area(县,乡) values ('东县','甲乡')");
    const QStringList captions{"县乡", "原粮品名", "水分单价"}; // in the list's order
    const QString path = file("three.xlsx");
    backUp(captions, path);
    env.admin.exec("delete from area");
    env.admin.exec("delete from foodkind where 原粮品名='小麦'");
    env.admin.exec("update wetprice set 价格=2500 where 编号=7");
    const std::string prices = this->prices();
    changePart(path, path, "xl/worksheets/sheet2.xml",
               [](QByteArray& xml) { xml.replace("<row r=\"2\">", "<row r=\"2\"><"); });
    restore(captions, path, "rbUpdate", {savedSince(path, "原粮品名"), ""});
    const QString told = dialogs.shown().back().text;
    EXPECT_TRUE(told.contains("已损坏")) << told.toStdString();
    const QString outcome = "已恢复的表：县乡；未恢复的表：原粮品名、水分单价。";
    EXPECT_TRUE(told.endsWith("\n" + outcome)) << told.toStdString();
    EXPECT_TRUE(memo.contains(outcome)) << memo.toStdString();
    EXPECT_EQ(value("select concat(group_concat(原粮品名), '|', (select group_concat(县,乡) from area)) from "
                    "foodkind"),
              "玉米|东县甲乡");
    EXPECT_EQ(this->prices(), prices);
}

// A backup never touches a user's own files that merely look like a backup's temporaries, in its own
// folder or in one an earlier backup wrote into.
TEST_F(BackupTest, FilesLikeABackupsTemporariesAreNeverTouched) {
    ASSERT_TRUE(QDir(folder.path()).mkpath("a") && QDir(folder.path()).mkpath("b"));
    backUp({"用户表"}, file("a/first.xlsx"));
    const QStringList own{"a/.spool-ABC123", "a/.report.xlsx.tmp", "a/.report.xlsx.tmpQWERTY",
                          "b/.spool-XYZ789", "b/.old.xlsx.tmp"};
    for (const QString& name : own) {
        QFile user(file(name));
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("用户表");
    }
    backUp({"用户表"}, file("b/second.xlsx"));
    backUp({"用户表"}, file("a/third.xlsx"));
    for (const QString& name : own)
        EXPECT_TRUE(QFile::exists(file(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(file("a/first.xlsx")));
}

// A database the upgrade has not reached is told so, in both restores, and nothing is restored.
TEST_F(BackupTest, ADatabaseWithoutTheUpgradeIsToldToUpgrade) {
    const QString path = file("prices.xlsx");
    backUp({"水分单价"}, path);
    env.admin.exec("delete from wetprice");
    env.admin.exec("drop table restore_mark, restore_holder");
    const QString upgrade =
        "数据库缺少数据恢复所需的表（restore_mark、restore_holder），还没有升级到本程序的版本。"
        "请先升级数据库（见说明书：scripts/run，或 hestova/schema/load … tables views seed），"
        "再恢复数据。";
    restore({"水分单价"}, path, "rbCover", {upgrade + "\n已恢复的表：无；未恢复的表：水分单价。"});
    QPlainTextEdit log;
    dialogs.expectOpenFile(path).expectMessage(upgrade);
    fmWait->RestoreTableFromExcel("wetprice", &log);
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_EQ(prices(), "");
}

// The price editors' 导入 restores their table in cover mode.
TEST_F(BackupTest, SingleTableRestoreKeepsEmptyGrades) {
    env.admin.exec("insert into wetVolumePrice(原粮品名,收购性质,等级,水分,价格) values"
                   "('玉米','议价','',14,2000),('玉米','议价','一等',14,2100)");
    QPlainTextEdit log;
    const QString path = file("grades.xlsx");
    dialogs.expectSaveFile(path).expectMessage("成功备份!");
    fmWait->BackupTableToExcel("wetvolumeprice", &log);
    env.admin.exec("delete from wetVolumePrice where 等级=''");
    // Its closing box holds no other terminal, and no wait window stays behind it.
    bool freeWhileTold = false;
    bool waitShownBehind = true;
    dialogs.expectOpenFile(path).expectMessage("导入结束！", zv::forms::IDOK, [&] {
        freeWhileTold = restoreLockFree("wetvolumeprice");
        waitShownBehind = fmWait->isVisible();
    });
    fmWait->RestoreTableFromExcel("wetvolumeprice", &log);
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(freeWhileTold);
    EXPECT_FALSE(waitShownBehind);
    EXPECT_EQ(
        value("select group_concat(concat(等级,'/',cast(价格 as signed)) order by 等级) from wetVolumePrice"),
        "/2000,一等/2100");
    EXPECT_TRUE(log.toPlainText().contains("水分等级单价成功2条，失败0条。"))
        << log.toPlainText().toStdString();
}

// Every table of the backup list restored in one mode from the program's own backup of them all, on a
// database whose tables were just opened again: their triggers have not run since (a trigger once run
// hides what the server refuses it under a table lock).
class EveryTableTest : public BackupTest, public ::testing::WithParamInterface<const char*> {
protected:
    EveryTableTest() {
        hestova::testing::loadSchema(env.admin, {"demo"});
        env.admin.exec("set session group_concat_max_len=16777216");
        for (const hestova::SysTable& table : hestova::sysTablesFor(hestova::SysTableUse::Restore))
            entries.push_back(table);
        for (const hestova::SysTable& table : entries)
            captions.append(table.caption);
    }

    // Each table's restored columns: its rows as JSON in order, by caption.
    std::map<QString, std::string> tables() {
        std::map<QString, std::string> text;
        for (const hestova::SysTable& table : entries) {
            const QStringList left = hestova::splitFieldList(table.generated) << "时间戳";
            QStringList columns;
            for (const zv::odbc::Row& row :
                 env.admin
                     .query(
                         "select column_name from information_schema.columns where table_schema=database() "
                         "and table_name=? order by ordinal_position",
                         {table.name.toStdString()})
                     .rows)
                if (const QString column = QString::fromStdString(row.at(0).toText());
                    !left.contains(column, Qt::CaseInsensitive))
                    columns.append(QString::fromStdString(zv::odbc::quoteIdentifier(column.toStdString())));
            text[table.caption] =
                value("select concat(count(*),' ',ifnull(group_concat(j order by j separator '|'),'')) from "
                      "(select json_array(" +
                      columns.join(",").toStdString() + ") j from " +
                      zv::odbc::quoteIdentifier(table.name.toStdString()) + ") x");
        }
        return text;
    }

    // The rights the role triggers keep.
    std::string rights() {
        return value(
            "select concat(count(*),'/',sum(crc32(concat_ws('/',角色名,模块名,控制编码,权限)))) from "
            "角色权限表");
    }

    // Opens the tables again, as a server just started does, and the tables their triggers write.
    void openTablesAgain() {
        QStringList names;
        for (const hestova::SysTable& table : entries)
            names.append(QString::fromStdString(zv::odbc::quoteIdentifier(table.name.toStdString())));
        env.admin.exec("flush tables " + names.join(",").toStdString());
        value("select count(*) from v_actor_mod");
        value("select count(*) from v_user_mod");
    }

    std::vector<hestova::SysTable> entries;
    QStringList captions;
};

TEST_P(EveryTableTest, RestoresAsBackedUp) {
    const QString path = file("all.xlsx");
    backUp(captions, path);
    const std::map<QString, std::string> backedUp = tables();
    const QString mode = GetParam();
    if (mode == "rbAppend") {
        for (const hestova::SysTable& table : entries)
            env.admin.exec("delete from " + zv::odbc::quoteIdentifier(table.name.toStdString()));
    } else if (mode == "rbDel") {
        env.admin.exec("insert into 用户表(登录名,姓名) values ('later','后来的')");
        env.admin.exec("insert into 用户角色表(登录名,角色名) values ('later','101')");
        env.admin.exec("insert into 司机表(司机姓名,车牌号) values ('后来','鲁L1')");
    }
    const std::string rightsBefore = rights();
    openTablesAgain();
    // 修改 and 删除 ask first about some tables: the answer is 是.
    const bool asks = mode == "rbUpdate" || mode == "rbDel";
    restore(captions, path, mode.toLatin1(),
            asks ? std::vector<Box>{Box("", zv::forms::IDYES), Box("")} : std::vector<Box>{Box("")});
    const std::vector<zv::forms::testing::ShownDialog>& shown = dialogs.shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text.section(QChar(10), 0, 0).toStdString(), "导入结束！")
        << shown.back().text.toStdString();
    EXPECT_EQ(rights(), rightsBefore);
    if (mode != "rbDel") {
        const std::map<QString, std::string> restored = tables();
        for (const auto& [caption, rows] : backedUp)
            EXPECT_EQ(restored.at(caption), rows) << caption.toStdString();
        return;
    }
    for (const hestova::SysTable& table : entries) {
        const std::string rows =
            value("select count(*) from " + zv::odbc::quoteIdentifier(table.name.toStdString()));
        EXPECT_EQ(rows,
                  table.name == "用户表" || table.name == "用户角色表" || table.name == "司机表" ? "1" : "0")
            << table.caption.toStdString();
    }
    EXPECT_EQ(value("select concat(登录名,'/',姓名) from 用户表"), "later/后来的");
    EXPECT_EQ(value("select concat(登录名,'/',角色名) from 用户角色表"), "later/101");
    EXPECT_EQ(value("select concat(司机姓名,'/',车牌号) from 司机表"), "后来/鲁L1");
}

INSTANTIATE_TEST_SUITE_P(EveryMode, EveryTableTest,
                         ::testing::Values("rbCover", "rbAppend", "rbUpdate", "rbDel"));

} // namespace
