/*
 * Tests how a Dataset, a grid attached through DatasetModel and the editor widgets bound to its
 * fields keep each other in step. SetUp rebuilds the table with three known rows before each test
 * and binds the grid and every editor anew, so no test sees another's edits. Input goes through
 * real widget events (keys, input-method commits, mouse picks). Results are checked in the
 * dataset's field values, in what the widgets show, and in the database through plain SQL. The
 * list-field tests build a small window so that focus can move from the list to a following box.
 */
#include "forms/dataset_model.h"
#include "forms/dialogs.h"
#include "forms/field_links.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"
#include "forms/testing/user_input.h"
#include "odbc/testing/test_database.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace zv::forms {
namespace {

using data::Dataset;
using data::DatasetState;
using data::Value;

// A users grid with its edit panel, as the administration windows have them.
class BindingTest : public ::testing::Test {
protected:
    // The QApplication must exist before any widget is built, and one database serves the whole
    // suite; each test reconnects in SetUp.
    static void SetUpTestSuite() {
        testing::testApplication();
        db = new odbc::testing::TestDatabase;
    }
    static void TearDownTestSuite() { delete db; }

    // The table is dropped and created again for each test, so 编号 runs 1 to 3 in the order
    // inserted, and a row appended later gets 4 from auto_increment.
    void SetUp() override {
        c = db->connect();
        c.exec("drop table if exists 用户表");
        c.exec(
            "create table 用户表 (编号 int auto_increment primary key, 登录名 varchar(20), 姓名 varchar(40), "
            "是否激活 char(1), 生日 date, 金额 decimal(10,2), 备注 text, 登记时间 datetime default "
            "'2013-12-18 07:05:09')");
        c.exec("insert into 用户表 (登录名, 姓名, 是否激活, 生日, 金额, 备注) values "
               "('11', '管理员', '1', '1980-01-02', 1.50, '第一行'), ('a', '张三', '0', null, null, null), "
               "('b', '李四', '1', '1990-12-31', 3, 'x')");
        // 编号 is named as the key of 用户表, the table that posted rows are written back to; the posts
        // checked below reach it.
        ds.setUpdateTable("用户表", {"编号"});
        ds.open("select * from 用户表 order by 编号");
        // attachGrid returns the model it puts on the grid, which the checks read for rows,
        // headers and cells.
        model = attachGrid(&grid, ds);
        // Only three columns are shown: 登录名 is headed 用户名, and an empty header leaves the field
        // name, as the header check on 姓名 shows.
        model->setColumns({{"登录名", "用户名"}, {"姓名", ""}, {"是否激活", ""}});
        bindLineEdit(&name, ds, "姓名");
        bindCheckBox(&active, ds, "是否激活");
        // The box is editable and lists the login names, so a text that is no entry (a2x later)
        // can still be written into 登录名.
        role.setEditable(true);
        role.addItems({"11", "a", "b"});
        bindComboBox(&role, ds, "登录名");
        bindDateEdit(&birthday, ds, "生日");
        bindMemo(&memo, ds, "备注");
        // A plain line edit on the decimal(10,2) field shows the stored value with two places,
        // such as 1.50.
        bindLineEdit(&amount, ds, "金额");
    }

    std::string dbText(const std::string& sql) { return c.queryText(sql); }
    // Reads the display text of a grid cell, which includes changes not yet posted.
    QString cell(int row, int column) { return model->index(row, column).data().toString(); }

    static odbc::testing::TestDatabase* db;
    odbc::Connection c;
    // Built from c before SetUp gives c a live connection; c is declared first, so it exists by
    // then.
    Dataset ds{c};
    QTableView grid;
    // Set by attachGrid in SetUp.
    DatasetModel* model = nullptr;
    QLineEdit name, amount;
    QCheckBox active;
    QComboBox role;
    QDateEdit birthday;
    QPlainTextEdit memo;
};
// The suite's database, created in SetUpTestSuite and deleted in TearDownTestSuite.
odbc::testing::TestDatabase* BindingTest::db = nullptr;

// An editable list field and a box after it, in a window.
struct ListInWindow {
    QDialog window;
    // Both children have the dialog as parent, so the dialog deletes them; window is declared
    // first, so it exists when they are built.
    QComboBox* list = new QComboBox(&window);
    QLineEdit* next = new QLineEdit(&window);

    ListInWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(list);
        layout->addWidget(next);
        list->setEditable(true);
        // Text that matches no entry is not added to the list, so the entries stay as each test
        // filled them.
        list->setInsertPolicy(QComboBox::NoInsert);
    }
};

// Opening leaves the dataset on its first record, and the grid and every editor start there.
TEST_F(BindingTest, GridAndEditorsFollowTheCurrentRow) {
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "用户名");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "姓名");
    EXPECT_EQ(cell(1, 1), "张三");
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(name.text(), "管理员");
    EXPECT_TRUE(active.isChecked());
    EXPECT_EQ(role.currentText(), "11");
    EXPECT_EQ(birthday.date(), QDate(1980, 1, 2));
    EXPECT_EQ(memo.toPlainText(), "第一行");
    EXPECT_EQ(amount.text(), "1.50");

    // The grid moves the dataset ...
    grid.setCurrentIndex(model->index(2, 1));
    // recNo counts from zero, like the grid rows: grid row 2 is the third record, 李四.
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(name.text(), "李四");
    EXPECT_EQ(role.currentText(), "b");

    // ... and the dataset moves the grid.
    ds.moveTo(1);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // The row is selected as well as made current.
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(1, {}));
    EXPECT_EQ(name.text(), "张三");
    EXPECT_FALSE(active.isChecked());
    // A NULL date leaves the date edit blank, and a NULL memo leaves it empty.
    EXPECT_EQ(birthday.text().trimmed(), ""); // NULL date
    EXPECT_EQ(memo.toPlainText(), "");

    // Reopening keeps them together on the first row.
    ds.requery();
    // requery puts the dataset back on its first record, and the grid and editors follow it.
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(name.text(), "管理员");
}

TEST_F(BindingTest, TypingEditsTheRowAndPostWritesItBack) {
    // Row 1 is 张三, whose 编号 is 2; its birthday, amount and memo are NULL.
    grid.setCurrentIndex(model->index(1, 0));
    // Clearing first makes the committed text replace the name instead of adding to it; the commit
    // puts the dataset into Edit.
    name.clear();
    testing::commitText(&name, "张三丰");
    EXPECT_EQ(ds.state(), DatasetState::Edit);
    EXPECT_EQ(ds.fieldByName("姓名").asText(), "张三丰");
    EXPECT_EQ(cell(1, 1), "张三丰"); // the grid shows the pending change
    // The box starts unchecked for 张三 ('0'), so one click stores '1'.
    active.click();
    EXPECT_EQ(ds.fieldByName("是否激活").asText(), "1");
    birthday.setDate(QDate(2001, 5, 6));
    EXPECT_EQ(ds.fieldByName("生日").asText(), "2001-05-06");
    // 登记时间 holds the default 2013-12-18 07:05:09; setting only the date to 2014-01-02 keeps
    // 07:05:09.
    QDateEdit registered; // a date-only editor on a date-time field keeps the time of day
    bindDateEdit(&registered, ds, "登记时间");
    registered.setDate(QDate(2014, 1, 2));
    EXPECT_EQ(ds.fieldByName("登记时间").asText(), "2014-01-02 07:05:09");
    // The memo and amount of this row are NULL, so their boxes are empty and the typed text is the
    // whole value; the quote and backslash come back from the database unchanged.
    QTest::keyClicks(&memo, "O'Neil \\");
    QTest::keyClicks(&amount, "-2.5");
    // The edit text becomes a2, and the typed x makes it a2x, which is no entry of the list.
    role.setEditText("a2");
    QTest::keyClicks(role.lineEdit(), "x");
    ds.post();

    // concat_ws joins the six columns with '|'; -2.5 comes back as -2.50 from decimal(10,2).
    EXPECT_EQ(
        dbText("select concat_ws('|', 登录名, 姓名, 是否激活, 生日, 金额, 备注) from 用户表 where 编号 = 2"),
        "a2x|张三丰|1|2001-05-06|-2.50|O'Neil \\");
    EXPECT_EQ(amount.text(), "-2.50"); // shown again as stored

    // Another row chosen in the grid while editing posts the edit first.
    name.clear();
    testing::commitText(&name, "新名字");
    // The move posts the pending name first, then shows row 0, 管理员.
    grid.setCurrentIndex(model->index(0, 0));
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_EQ(dbText("select 姓名 from 用户表 where 编号 = 2"), "新名字");
    EXPECT_EQ(name.text(), "管理员");
}

// The script is installed while the test runs, so any box it does not expect fails the test.
TEST_F(BindingTest, TextThatDoesNotFitIsRefusedAtPost) {
    testing::ScriptedDialogs script;
    amount.clear();
    // Row 0 shows 1.50; cleared and given "-", the box holds a text that is not a number.
    QTest::keyClicks(&amount, "-");
    EXPECT_EQ(amount.text(), "-"); // kept while typing
    // The refused post leaves the dataset in Edit with the bad text still pending.
    EXPECT_THROW(ds.post(), data::DataError);
    EXPECT_EQ(ds.state(), DatasetState::Edit);

    // A grid move that needs the refused post stays on the row and shows the error.
    script.expectMessage("“金额”必须是数字！");
    grid.setCurrentIndex(model->index(2, 0));
    // Both the dataset and the grid stay on row 0.
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // cancel drops the pending text and shows the stored 1.50 again; the database never held
    // anything else.
    ds.cancel();
    EXPECT_EQ(amount.text(), "1.50");
    EXPECT_EQ(dbText("select 金额 from 用户表 where 编号 = 1"), "1.50");
}

TEST_F(BindingTest, AppendShowsANewRowInGridAndEditors) {
    // The new row is added at the end and made current, so the grid moves to row 3 and the editors
    // go blank.
    ds.append();
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(name.text(), "");
    testing::commitText(&name, "赵六");
    active.click();
    ds.post();
    // auto_increment gives the fourth row 编号 4; concat joins the name and the flag, 赵六 and 1.
    EXPECT_EQ(dbText("select concat(姓名, 是否激活) from 用户表 where 编号 = 4"), "赵六1");
    // After post there is nothing to cancel, so the row stays and the count stays 4.
    ds.cancel(); // nothing to cancel after post
    EXPECT_EQ(model->rowCount(), 4);
}

// A list field in a window, filled in as a clerk fills it: whatever way the entry came, the field holds
// what the box shows as soon as it shows it, and the row stores it.
TEST_F(BindingTest, AListFieldHoldsWhatItShows) {
    ListInWindow in;
    QDialog& window = in.window;
    QComboBox* list = in.list;
    QLineEdit* next = in.next;
    list->addItems({"大货车", "干粮", "潮粮", "Abc"});
    // The list is bound to 姓名 of row 0, whose 编号 is 1, the row read back after each case.
    bindComboBox(list, ds, "姓名");
    // The window is shown and made active so that focus and key events reach its widgets; the test
    // stops if it never becomes active.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto pick = [&](const QString& item) {
        testing::pickWithTheMouse(list, item);
    };
    // The cases run in order on one field: the Down case starts from 潮粮, which the mouse case
    // before it leaves current, and moves to the next entry, Abc.
    const struct {
        const char* way;
        std::function<void()> enter;
        QString shown;
    } cases[] = {
        {"letters committed by an input method", [&] { testing::commitText(list, "大"); }, "大货车"},
        {"letters typed on the keyboard", [&] { QTest::keyClicks(list, "Ab"); }, "Abc"},
        {"letters then Enter",
         [&] {
             testing::commitText(list, "干");
             QTest::keyClick(list, Qt::Key_Return);
         },
         "干粮"},
        {"the completion taken back",
         [&] {
             testing::commitText(list, "潮");
             QTest::keyClick(list, Qt::Key_Backspace);
         },
         "潮"},
        {"a text of no entry", [&] { testing::commitText(list, "小车"); }, "小车"},
        {"an entry chosen with the mouse", [&] { pick("潮粮"); }, "潮粮"},
        {"the next entry with the Down key", [&] { QTest::keyClick(list, Qt::Key_Down); }, "Abc"},
    };
    // Focus and a full selection make each case's input replace the text the case before it left.
    for (const auto& c : cases) {
        list->setFocus(Qt::TabFocusReason);
        list->lineEdit()->selectAll();
        c.enter();
        EXPECT_EQ(list->currentText(), c.shown) << c.way;
        // The field holds the shown text before Tab leaves the box, not only after it.
        EXPECT_EQ(ds.fieldByName("姓名").asText(), c.shown.toStdString()) << c.way;
        QTest::keyClick(list, Qt::Key_Tab);
        EXPECT_TRUE(next->hasFocus()) << c.way;
        ds.post();
        // 编号 1 is row 0, the row the list is bound to.
        EXPECT_EQ(dbText("select 姓名 from 用户表 where 编号 = 1"), c.shown.toStdString()) << c.way;
        // The box still shows the same text once the post has stored it.
        EXPECT_EQ(list->currentText(), c.shown) << c.way;
    }
}

// An entry of a list field chosen by any way is one choice: the field holds it and `chosen` tells it
// once, however the choice is then accepted again (Tab, a save). Text that is no entry, or an entry
// only shown from the field, is no choice.
TEST_F(BindingTest, AListEntryChosenByAnyWayIsOneChoice) {
    ListInWindow in;
    QDialog& window = in.window;
    QComboBox* list = in.list;
    QLineEdit* next = in.next;
    bindComboBox(list, ds, "姓名");
    QStringList chosen;
    // section('-', -1) keeps the part after the last '-', so 01-王建国 becomes 王建国, and a name with
    // no '-' stays whole.
    bool shownByName = false; // the handler shows a "01-王建国" chosen as 王建国, as the driver windows do
    // Each entry the handler is told is added to chosen, the list every case compares with its
    // told.
    onChosen(list, &window, [&](const QString& entry) {
        chosen << entry;
        if (shownByName)
            ds.fieldByName("姓名").setText(entry.section('-', -1).toStdString());
    });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto pick = [&](const QString& item) {
        testing::pickWithTheMouse(list, item);
    };
    // k is captured by value because the returned step runs after key has returned; a reference
    // would no longer be valid then.
    auto key = [&](Qt::Key k) {
        return [&, k] {
            QTest::keyClick(list, k);
        };
    };
    const QStringList drivers{"01-王建国", "02-李四"};
    // Both 01-王建国 and 王建国 show as 王建国 once the handler cuts the number off.
    const QStringList namesakes{"01-王建国", "王建国", "02-李四"}; // two entries shown as 王建国
    const QStringList namesakesTheOtherWay{"王建国", "01-王建国", "02-李四"};
    const struct {
        const char* way;
        QStringList entries;
        QString shownBefore; // the field's value as the box is entered
        std::vector<std::function<void()>> steps;
        QString shown;
        QStringList told;
        bool byName = false;
    } cases[] = {
        {"letters completed, then Tab",
         drivers,
         "",
         {[&] {
             // "0" completes to the first entry that begins with it, 01-王建国; the loop's Tab and
             // acceptChoices then accept it again, yet it is told once.
             QTest::keyClicks(list, "0");
         }},
         "01-王建国",
         {"01-王建国"}},
        {"letters completed, then Enter",
         drivers,
         "",
         {[&] { QTest::keyClicks(list, "02"); }, key(Qt::Key_Return)},
         "02-李四",
         {"02-李四"}},
        {"letters completed, then a save",
         drivers,
         "",
         {[&] { QTest::keyClicks(list, "0"); },
          [&] {
              // Accepting the window's choices, as a save does, tells the completed entry; the Tab
              // and the acceptChoices of the loop after it tell nothing more.
              acceptChoices(&window);
          }},
         "01-王建国",
         {"01-王建国"}},
        {"letters that are an entry listed after a longer one",
         {"小麦种", "小麦"},
         "",
         {[&] {
             // 小麦 is also the start of 小麦种, listed first; the box must show and tell the exact
             // entry 小麦.
             testing::commitText(list, "小麦");
         }},
         "小麦",
         {"小麦"}},
        {"the mouse, then Tab",
         drivers,
         "",
         {[&] {
             // A mouse pick is a choice on its own, told once, with the loop's Tab and
             // acceptChoices adding nothing.
             pick("02-李四");
         }},
         "02-李四",
         {"02-李四"}},
        {"the same entry picked again",
         drivers,
         "",
         {[&] { pick("02-李四"); },
          [&] {
              // A second mouse pick of the same entry is told again, so told holds 02-李四 twice.
              pick("02-李四");
          }},
         "02-李四",
         {"02-李四", "02-李四"}},
        {"Down on the empty box", drivers, "", {key(Qt::Key_Down)}, "01-王建国", {"01-王建国"}},
        {"Down from an entry shown", drivers, "01-王建国", {key(Qt::Key_Down)}, "02-李四", {"02-李四"}},
        {"Down on a list of one entry", {"岭下乡"}, "", {key(Qt::Key_Down)}, "岭下乡", {"岭下乡"}},
        {"Down twice, each entry shown by its name",
         drivers,
         "",
         {key(Qt::Key_Down), key(Qt::Key_Down)},
         "李四",
         {"01-王建国", "02-李四"},
         true},
        {"Up from an entry shown by its name",
         drivers,
         "",
         {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Up)},
         "王建国",
         {"01-王建国", "02-李四", "01-王建国"},
         true},
        {"Down from an entry shown by its name, the box left between",
         drivers,
         "",
         {key(Qt::Key_Down), key(Qt::Key_Tab), [&] { list->setFocus(Qt::TabFocusReason); },
          key(Qt::Key_Down)},
         "李四",
         {"01-王建国", "02-李四"},
         true},
        {"Down over two entries shown by one name",
         namesakes,
         "",
         {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down)},
         "李四",
         {"01-王建国", "王建国", "02-李四"},
         true},
        {"Down over two entries shown by one name, listed the other way",
         namesakesTheOtherWay,
         "",
         {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down)},
         "李四",
         {"王建国", "01-王建国", "02-李四"},
         true},
        {"Up back over two entries shown by one name",
         namesakes,
         "",
         {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Up), key(Qt::Key_Up)},
         "王建国",
         {"01-王建国", "王建国", "02-李四", "王建国", "01-王建国"},
         true},
        {"Down from letters that are an entry, over another entry shown by that name",
         namesakes,
         "",
         {key(Qt::Key_Down), key(Qt::Key_Backspace), [&] { testing::commitText(list, "国"); },
          key(Qt::Key_Down)},
         "李四",
         {"01-王建国", "02-李四"},
         true},
        {"Up on the empty box", drivers, "", {key(Qt::Key_Up)}, "", {}},
        {"letters of no entry",
         drivers,
         "",
         {[&] {
             // 王建国 is no entry of drivers (01-王建国 and 02-李四), so nothing is told though the text
             // stays.
             testing::commitText(list, "王建国");
         }},
         "王建国",
         {}},
        {"the completion taken back",
         drivers,
         "",
         {[&] { QTest::keyClicks(list, "0"); }, key(Qt::Key_Backspace)},
         "0",
         {}},
        {"an entry shown from the field", drivers, "02-李四", {}, "02-李四", {}},
    };
    for (const auto& c : cases) {
        // The handler rewrites the field to the name only for cases marked byName.
        shownByName = c.byName;
        // The field takes the case's starting value before the list is refilled.
        ds.edit();
        ds.fieldByName("姓名").setText(c.shownBefore.toStdString());
        // Filled as the windows fill their lists: the box keeps its text.
        list->clear();
        list->addItems(c.entries);
        // Entries added to an empty box make the first one current, so the field's text is set
        // again afterwards.
        list->setEditText(c.shownBefore);
        // Cleared so that told is compared with this case's choices alone.
        chosen.clear();
        list->setFocus(Qt::TabFocusReason);
        list->lineEdit()->selectAll();
        for (const auto& step : c.steps)
            step();
        // Tab and then acceptChoices accept the box once more; a choice already told must not be
        // told again.
        QTest::keyClick(list, Qt::Key_Tab);
        EXPECT_TRUE(next->hasFocus()) << c.way;
        acceptChoices(&window);
        EXPECT_EQ(list->currentText().toStdString(), c.shown.toStdString()) << c.way;
        // The joined lists compare the choices told and their order.
        EXPECT_EQ(chosen.join('|').toStdString(), c.told.join('|').toStdString()) << c.way;
        ds.post();
        // The row must store what the box shows; for byName cases that is the name alone, such as
        // 李四.
        EXPECT_EQ(dbText("select 姓名 from 用户表 where 编号 = 1"), c.shown.toStdString()) << c.way;
    }
}

} // namespace
} // namespace zv::forms
