/*
 * Runs the Dataset and removeCurrentRow against a real test database. One TestDatabase serves the
 * whole suite. Each test gets a fresh connection and a rebuilt 用户表 holding four rows, and drives
 * datasets the way windows do. record() turns the dataset's state, scroll and field notifications
 * into strings, so tests can compare them in order.
 */
#include "data/dataset.h"
#include "data/row_removal.h"
#include "odbc/error.h"
#include "odbc/testing/test_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace zv::data {
namespace {

using ::testing::ElementsAre;

class DatasetTest : public ::testing::Test {
protected:
    // Created once for the suite and deleted after its last test.
    static void SetUpTestSuite() { db = new odbc::testing::TestDatabase; }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override {
        c = db->connect();
        // Dropping and recreating the table gives each test keys 1 to 4, so the next generated key
        // is 5.
        c.exec("drop table if exists 用户表");
        c.exec(
            "create table 用户表 (编号 int auto_increment primary key, 登录名 varchar(20) not null unique, "
            "姓名 varchar(40), 是否激活 char(1) not null default '1', 金额 decimal(10,2), 时间戳 datetime "
            "default current_timestamp)");
        c.exec("insert into 用户表 (登录名, 姓名, 是否激活, 金额) values ('11', '管理员', '1', 1.50), "
               "('a', '张三', '1', null), ('b', '李四', '0', 2), ('c', '王五', '1', 3)");
    }

    // Every notification, in order, as one text each.
    void record(Dataset& ds) {
        subscriptions.push_back(ds.stateChanged.connect([this, &ds] {
            // Indexed in the order of DatasetState: Inactive, Browse, Edit, Insert.
            static const char* names[] = {"inactive", "browse", "edit", "insert"};
            events.push_back(std::string("state ") + names[static_cast<int>(ds.state())]);
        }));
        subscriptions.push_back(ds.afterScroll.connect(
            [this, &ds] { events.push_back("scroll " + std::to_string(ds.recNo())); }));
        subscriptions.push_back(
            ds.fieldChanged.connect([this](int c) { events.push_back("field " + std::to_string(c)); }));
    }

    std::string dbText(const std::string& sql, const Params& params = {}) { return c.queryText(sql, params); }

    static odbc::testing::TestDatabase* db;
    odbc::Connection c;
    std::vector<std::string> events;
    std::vector<Subscription> subscriptions;
};
odbc::testing::TestDatabase* DatasetTest::db = nullptr;

TEST_F(DatasetTest, OpensWithParametersAndWalksTheRows) {
    Dataset ds(c);
    EXPECT_FALSE(ds.active());
    // The bound "1" picks the three active rows; 'b' is inactive.
    ds.open("select * from 用户表 where 是否激活 = ? order by 编号", {"1"});
    EXPECT_EQ(ds.recordCount(), 3);
    std::vector<std::string> names;
    for (ds.first(); !ds.eof(); ds.next())
        names.push_back(ds.fieldByName("姓名").asText());
    EXPECT_THAT(names, ElementsAre("管理员", "张三", "王五"));
    EXPECT_EQ(ds.recNo(), 2); // next() past the end stays on the last row

    EXPECT_TRUE(ds.locate("登录名", Value("a")));
    EXPECT_EQ(ds.fieldByName("编号").asInteger(), 2);
    EXPECT_TRUE(ds.fieldByName("金额").isNull());
    EXPECT_EQ(ds.fieldByName("金额").asDecimal().toString(), "0");
    EXPECT_FALSE(ds.locate("登录名", Value("b")));
    EXPECT_FALSE(ds.locate("金额", Value(""))); // the empty text does not find NULL
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.locate("金额", Value()));
    EXPECT_EQ(ds.recNo(), 1);
    // Value(3) finds the stored decimal 3.00, because numbers compare by value.
    EXPECT_TRUE(ds.locate({{"是否激活", Value("1")}, {"金额", Value(3)}}));
    EXPECT_EQ(ds.fieldByName("登录名").asText(), "c");

    EXPECT_EQ(ds.fieldByName("编号").name(), "编号");
    EXPECT_THROW(ds.fieldByName("没有"), DataError);

    // Same statement with a new parameter value: only the inactive row 'b' is left.
    ds.setSql(ds.sql(), {"0"});
    ds.requery();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("登录名").asText(), "b");

    ds.open("select * from 用户表 where 编号 = 0");
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.fieldByName("姓名").isNull()); // no current row
    ds.close();
    // A closed dataset refuses to move.
    EXPECT_THROW(ds.next(), DataError);
}

TEST_F(DatasetTest, AppendPostInsertsWithBoundValuesAndReadsBackTheKey) {
    Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    ds.open("select * from 用户表 where 编号 = 0");
    record(ds);
    ds.append();
    // Quotes, a backslash, double quotes and a full-width semicolon are stored unchanged only when
    // the value is bound as a parameter.
    const std::string tricky = "O'Neil \\ \"x\" 粮食；";
    ds.fieldByName("登录名").setText(tricky);
    ds.fieldByName("金额").setText("12.345");
    ds.post();
    // append() enters the insert state and makes the new row 0 current. The two setText() calls
    // change columns 1 and 4, and post() returns to browse.
    EXPECT_THAT(events, ElementsAre("state insert", "scroll 0", "field 1", "field 4", "state browse"));
    EXPECT_EQ(ds.recordCount(), 1);
    const std::int64_t key = ds.fieldByName("编号").asInteger();
    EXPECT_EQ(key, 5);
    // Defaults of the table come back with the row.
    EXPECT_EQ(ds.fieldByName("是否激活").asText(), "1");
    EXPECT_FALSE(ds.fieldByName("时间戳").isNull());
    // The decimal(10,2) column rounds 12.345 to 12.35, and the refresh reads the rounded value
    // back.
    EXPECT_EQ(ds.fieldByName("金额").asText(), "12.35");
    EXPECT_EQ(dbText("select 登录名 from 用户表 where 编号 = ?", {key}), tricky);
}

TEST_F(DatasetTest, EditPostWritesOnlyChangedFieldsOfTheBaseTable) {
    Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    // 称呼 is computed by the query and is not a table column, so the update leaves it out.
    ds.open("select u.*, concat(姓名, '!') as 称呼 from 用户表 u order by 编号");
    ds.locate("登录名", Value("a"));
    // Someone else changes another column meanwhile; the post must not overwrite it.
    db->connect().exec("update 用户表 set 是否激活 = '0' where 登录名 = 'a'");
    ds.edit();
    ds.fieldByName("姓名").setText("张三丰");
    ds.fieldByName("称呼").setText("not a table column");
    EXPECT_TRUE(ds.modified());
    ds.post();
    // "张三丰0" shows the new name written and the other connection's '0' kept.
    EXPECT_EQ(dbText("select concat(姓名, 是否激活) from 用户表 where 登录名 = 'a'"), "张三丰0");
    EXPECT_EQ(ds.fieldByName("是否激活").asText(), "0"); // refreshed from the table

    // An edit that changes nothing writes nothing and is fine.
    ds.edit();
    // Setting the value the row already holds differs from nothing in original_, so post() sends
    // no update.
    ds.fieldByName("姓名").setText("张三丰");
    EXPECT_NO_THROW(ds.post());
}

TEST_F(DatasetTest, CancelRestoresAndRemoveDeletes) {
    Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    ds.open("select * from 用户表 order by 编号");
    ds.moveTo(1);
    ds.edit();
    // Setting NULL and then cancelling restores the value read.
    ds.fieldByName("姓名").setValue(Value());
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("姓名").asText(), "张三");
    EXPECT_EQ(ds.state(), DatasetState::Browse);

    // append() adds a fifth row, and cancel() takes it away again.
    ds.append();
    EXPECT_EQ(ds.recordCount(), 5);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 4);

    ds.moveTo(1);
    // The row of 'a' is deleted, and 'b' moves into index 1.
    ds.remove();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.fieldByName("登录名").asText(), "b");
    EXPECT_EQ(dbText("select count(*) from 用户表 where 登录名 = 'a'"), "0");
}

TEST_F(DatasetTest, FailedPostKeepsTheEditsForCorrection) {
    Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    ds.open("select * from 用户表");
    ds.append();
    ds.fieldByName("登录名").setText("11");
    // '11' already exists and 登录名 is unique. The insert fails, but the dataset stays in the insert
    // state with the typed values.
    EXPECT_THROW(ds.post(), odbc::Error); // duplicate login name
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    ds.fieldByName("登录名").setText("12");
    ds.post();
    EXPECT_EQ(dbText("select count(*) from 用户表"), "5");

    // The row vanished under us: the update is refused instead of silently lost.
    ds.locate("登录名", Value("b"));
    // The row is deleted through another connection. The update then changes nothing, and the
    // count by key finds 0 rows.
    db->connect().exec("delete from 用户表 where 登录名 = 'b'");
    ds.edit();
    ds.fieldByName("姓名").setText("x");
    EXPECT_THROW(ds.post(), DataError);
}

// A post inside a transaction that is rolled back afterwards: the row goes back to its pending state
// and posting it again writes it (an insert gets a new key; an edit writes the change again).
TEST_F(DatasetTest, PendingRowPostsAgainAfterARollback) {
    Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    ds.open("select * from 用户表 order by 编号");
    // The same round runs first for an inserted row, then for an edited one.
    for (bool insert : {true, false}) {
        if (insert) {
            ds.append();
            ds.fieldByName("登录名").setText("new");
        } else {
            ds.locate("登录名", Value("a"));
            ds.edit();
        }
        ds.fieldByName("姓名").setText("改");
        const Dataset::PendingRow pending = ds.pending();
        c.exec("start transaction");
        ds.post();
        // The rollback undoes the write on the server, while the dataset has already gone back to
        // browse.
        c.exec("rollback");
        ds.restorePending(pending);
        EXPECT_EQ(ds.state(), insert ? DatasetState::Insert : DatasetState::Edit);
        // After an insert the key is NULL again, because the pending row was taken before the
        // generated key was read back.
        EXPECT_TRUE(ds.fieldByName("编号").isNull() == insert);
        ds.post();
        const char* login = insert ? "new" : "a";
        EXPECT_EQ(dbText("select 姓名 from 用户表 where 登录名 = ?", {login}), "改") << login;
        // Five rows both times: the insert added one, and the edit adds none.
        EXPECT_EQ(ds.recordCount(), 5);
    }
}

TEST_F(DatasetTest, MovingWhileEditingPostsTheRow) {
    Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    ds.open("select * from 用户表 order by 编号");
    ds.edit();
    ds.fieldByName("姓名").setText("超级管理员");
    // Moving while a row is modified posts it first.
    ds.next();
    EXPECT_EQ(ds.state(), DatasetState::Browse);
    EXPECT_EQ(dbText("select 姓名 from 用户表 where 登录名 = '11'"), "超级管理员");

    // An untouched new row is dropped, not written.
    ds.append();
    // The appended row was never modified, so leaving it drops it.
    ds.first();
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST_F(DatasetTest, TextIsConvertedToTheFieldsKind) {
    Dataset ds(c);
    ds.open("select 编号, 姓名, 金额, 时间戳 from 用户表 order by 编号");
    // Changing a field in the browse state throws.
    EXPECT_THROW(ds.fieldByName("姓名").setText("x"), DataError); // browse state
    ds.edit();
    struct Case {
        const char* field;
        const char* text;
        const char* stored; // nullptr: refused
    };
    // "4x" and "1,5" are not numbers, and 2013-02-30 is not a date. The empty text makes the
    // integer NULL, which reads as the empty text. A bare date goes into the datetime column as
    // midnight.
    const Case cases[] = {
        {"编号", "42", "42"},
        {"编号", "4x", nullptr},
        {"编号", "", ""},
        {"金额", "-0.5", "-0.5"},
        {"金额", "1,5", nullptr},
        {"姓名", "", ""},
        {"时间戳", "2013-12-18 07:05:09", "2013-12-18 07:05:09"},
        {"时间戳", "2013-12-18", "2013-12-18 00:00:00"},
        {"时间戳", "2013-02-30", nullptr},
    };
    for (const Case& k : cases) {
        Field f = ds.fieldByName(k.field);
        if (k.stored == nullptr) {
            EXPECT_THROW(f.setText(k.text), DataError) << k.field << " " << k.text;
        } else {
            f.setText(k.text);
            EXPECT_EQ(f.asText(), k.stored) << k.field << " " << k.text;
        }
    }
    // The last case for 编号 was the empty text, which left it NULL.
    EXPECT_TRUE(ds.fieldByName("编号").isNull());
    EXPECT_FALSE(ds.fieldByName("姓名").isNull()); // the empty text stays a text
    ds.cancel();
}

// Another terminal holds the chosen row and removes it: the delete gives up waiting once, finds the
// row gone when it runs again and deletes nothing else.
TEST_F(DatasetTest, RemovingARowAnotherTerminalRemovedMeanwhileDeletesNothingElse) {
    Dataset ds(c);
    ds.setUpdateTable("用户表", {"编号"});
    ds.open("select 编号, 登录名 from 用户表 order by 编号");
    ASSERT_TRUE(ds.locate("登录名", Value("b")));

    // The other connection deletes 'b' in an open transaction and keeps the row locked until the
    // commit, 2.5 seconds later.
    odbc::Connection other = db->connect();
    other.begin();
    other.exec("delete from 用户表 where 登录名 = 'b'");
    // With a one-second lock wait, the first delete attempt gives up while the row is still
    // locked. The next attempt runs after the commit and finds the row gone.
    c.exec("set session innodb_lock_wait_timeout = 1");
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        other.commit();
    });
    removeCurrentRow(ds);
    commitLater.join();
    // Only 'b' is gone, deleted by the other connection; no other row was removed.
    EXPECT_EQ(c.queryText("select group_concat(登录名 order by 编号) from 用户表"), "11,a,c");
    // The requery on the retry leaves the three remaining rows.
    EXPECT_EQ(ds.recordCount(), 3);
}

} // namespace
} // namespace zv::data
