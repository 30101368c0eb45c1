/*
 * Round-trips tables through an Excel backup and restore driven by fmWait, with the fixture's
 * dialogs double answering the file prompts and checking message boxes in the order queued before
 * each call. Each test builds its table with the admin connection, backs it up, disturbs the data,
 * restores, then compares an aggregate over the table and the counts written to the memo box. One
 * test checks instead that a view of 1048576 rows is refused and no file is written.
 */
#include "ExchangeFixture.h"
#include "TfmWait.h"
#include "excel/testing/peak_memory.h"
#include "forms/dialogs.h"

#include <QFile>
#include <QPlainTextEdit>
#include <chrono>
#include <iostream>

namespace {

using LongTableTest = ExchangeTest;

// A table longer than the old sheet limit comes back whole.
TEST_F(LongTableTest, LongTableComesBackWhole) {
    env.admin.exec("create table 长表 (序号 int not null primary key, 备注 varchar(10) null)");
    // Every thousandth 序号 gets 'x', so 70 of the 70000 rows have a non-null 备注; the expected sum
    // is 70000·70001/2 = 2450035000.
    env.admin.exec("insert into 长表 select seq, if(seq % 1000 = 0, 'x', null) from seq_1_to_70000");
    env.admin.exec("insert into systbl values ('长表','长表','序号','',1,1)");
    QPlainTextEdit memoBox;
    const QString path = file("long.xlsx");
    const auto started = std::chrono::steady_clock::now();
    dialogs.expectSaveFile(path).expectMessage("成功备份!");
    fmWait->BackupTableToExcel("长表", &memoBox);
    // With the rows gone, the counts checked below can come only from the restore.
    env.admin.exec("delete from 长表");
    const auto backedUp = std::chrono::steady_clock::now();
    dialogs.expectOpenFile(path).expectMessage("导入结束！");
    fmWait->RestoreTableFromExcel("长表", &memoBox);
    const auto restored = std::chrono::steady_clock::now();
    EXPECT_EQ(value("select concat(count(*),'/',sum(序号),'/',count(备注)) from 长表"),
              "70000/2450035000/70");
    EXPECT_TRUE(memoBox.toPlainText().contains("长表成功70000条，失败0条。"));
    using std::chrono::milliseconds;
    // Timings are printed only; no assertion rests on them.
    std::cout << "70000 rows: backup " << std::chrono::duration_cast<milliseconds>(backedUp - started).count()
              << " ms, restore " << std::chrono::duration_cast<milliseconds>(restored - backedUp).count()
              << " ms\n";
}

// A backup of a wide table is written as the table is read and restored as the sheet unpacks: neither
// holds the table in memory, and every row comes back.
TEST_F(LongTableTest, WideTableRoundTripsInBoundedMemory) {
    std::string columns, values, sums;
    for (int i = 1; i <= 20; ++i) {
        columns += ", 列" + std::to_string(i) + " varchar(40) not null";
        values += ", concat('第', seq, '行第" + std::to_string(i) + "列的文字')";
        sums += ", 列" + std::to_string(i);
    }
    env.admin.exec("create table 宽表 (序号 int not null primary key" + columns + ")");
    env.admin.exec("insert into 宽表 select seq" + values + " from seq_1_to_60000");
    env.admin.exec("insert into systbl values ('宽表','宽表','序号','',1,1)");
    // One number over all 21 columns of every row: the sum of each row's crc32, so a changed cell
    // almost surely changes it.
    const std::string checksum =
        "select concat(count(*), '/', sum(crc32(concat_ws('|', 序号" + sums + ")))) from 宽表";
    const std::string before = value(checksum);
    QPlainTextEdit memoBox;
    const QString path = file("wide.xlsx");

    // PeakMemory measures growth from its construction, so backup and restore each get their own.
    const zv::excel::testing::PeakMemory backup;
    dialogs.expectSaveFile(path).expectMessage("成功备份!");
    fmWait->BackupTableToExcel("宽表", &memoBox);
    EXPECT_LT(backup.grownMiB(), 100);
    // Changing every 列1 without deleting the rows makes the equal checksum below show that the
    // restore wrote over the existing rows.
    env.admin.exec("update 宽表 set 列1 = '改'");

    const zv::excel::testing::PeakMemory restore;
    dialogs.expectOpenFile(path).expectMessage("导入结束！");
    fmWait->RestoreTableFromExcel("宽表", &memoBox);
    EXPECT_LT(restore.grownMiB(), 100);
    EXPECT_EQ(value(checksum), before);
    EXPECT_TRUE(memoBox.toPlainText().contains("宽表成功60000条，失败0条。"))
        << memoBox.toPlainText().toStdString();
}

TEST_F(LongTableTest, TableTooLargeForASheetIsRefused) {
    env.admin.exec("create view 大表 as select seq from seq_1_to_1048576");
    env.admin.exec("insert into systbl values ('大表','大表','seq','',1,0)");
    QPlainTextEdit memoBox;
    const QString path = file("big.xlsx");
    dialogs.expectSaveFile(path).expectMessage("");
    // The refusal is expected as a message beginning with the row count, and no file may be left
    // at the chosen path.
    zv::forms::guard(&memoBox, [&] { fmWait->BackupTableToExcel("大表", &memoBox); });
    EXPECT_TRUE(dialogs.shown().back().text.startsWith("大表有1048576条记录"))
        << dialogs.shown().back().text.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
