/*
 * Runs Connection against a real database through the DatabaseTest fixture's connection c and its
 * database db. The tests cover Chinese column names and texts, texts of many shapes written and
 * read back, NULL against empty text, the kind and text of typed values, changed-row counts and
 * the generated key, rollback of a failed transaction, and the fields of errors. They also cover
 * reopening after a server-side kill, a password full of separator characters in the connection
 * string, and quoted identifiers. Tests that need tables create them in the fixture's database.
 */
#include "database_test.h"
#include "odbc/connection.h"
#include "odbc/error.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace zv::odbc {
namespace {

using ::testing::HasSubstr;

using ConnectionTest = DatabaseTest;

TEST_F(ConnectionTest, ChineseColumnNamesAreReadWhole) {
    c.exec("create table 称重 (流水号 int auto_increment primary key, 毛重时间 datetime, 是否重新毛重 "
           "varchar(4) default '否', 毛重 int)");
    // The view adds a computed column with a Chinese alias, so a derived column name is read whole
    // as well as the stored ones.
    c.exec("create view v_称重 as select 毛重时间, 是否重新毛重, 毛重 * 2 as 应付款 from 称重");
    std::vector<std::string> names;
    for (const Column& col : c.query("select * from 称重").columns)
        names.push_back(col.name);
    EXPECT_THAT(names, ::testing::ElementsAre("流水号", "毛重时间", "是否重新毛重", "毛重"));
    names.clear();
    for (const Column& col : c.query("select * from v_称重").columns)
        names.push_back(col.name);
    EXPECT_THAT(names, ::testing::ElementsAre("毛重时间", "是否重新毛重", "应付款"));
    // The lookup by a multi-byte name has to match the name exactly as it was read.
    EXPECT_TRUE(c.query("select * from 称重").columnIndex("是否重新毛重"));
}

TEST_F(ConnectionTest, TextsRoundTripUnchanged) {
    c.exec("create table texts (id int primary key, t text, v varchar(200))");
    const std::string texts[] = {
        "",
        "O'Brien \"quoted\" ''",
        "C:\\qz\\print\\ \\' \\\\ \\0 \\n %_",
        "粮食出入库系统，质检录入！毛重时间（是否重新毛重）",
        "镕瑄〇㐀丂癿€…—·",            // GBK-range rare characters and punctuation
        "𠮷 U+20BB7 outside the BMP",  // four-byte UTF-8
        std::string(5000, 'x') + "尾", // longer than one read chunk
        [] {
            std::string s;
            for (int i = 0; i < 3000; ++i)
                s += "粮";
            return s;
        }(), // chunks split characters
        "line1\r\nline2\ttab",
    };
    // v is varchar(200): a longer text such as the 5003-byte x text, or the 9000-byte run of 粮, is
    // stored there as "long".
    auto shortForm = [](const std::string& t) {
        return t.size() <= 200 ? t : std::string("long");
    };
    int id = 0;
    for (const std::string& t : texts)
        c.exec("insert into texts values (?, ?, ?)", {++id, t, shortForm(t)});
    id = 0;
    for (const std::string& t : texts) {
        ResultSet r = c.query("select t, v from texts where id = ?", {++id});
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0][0], Value(t));
        EXPECT_EQ(r.rows[0][1].toText(), shortForm(t));
    }
    // A value can never change the statement.
    EXPECT_EQ(c.queryText("select count(*) from texts where t = ?", {"x' or '1'='1"}), "0");
}

TEST_F(ConnectionTest, NullStaysApartFromEmptyText) {
    c.exec("create table nulls (id int primary key, t varchar(10), n int)");
    // Row 1 holds the empty text and 0, row 2 two NULLs, so each NULL can be told apart from its
    // non-NULL look-alike.
    c.exec("insert into nulls values (1, ?, ?), (2, ?, ?)", {"", 0, Value(), Value()});
    ResultSet r = c.query("select t, n from nulls order by id");
    EXPECT_FALSE(r.rows[0][0].isNull());
    EXPECT_EQ(r.rows[0][0].toText(), "");
    EXPECT_EQ(r.rows[0][1], Value(0));
    EXPECT_TRUE(r.rows[1][0].isNull());
    EXPECT_TRUE(r.rows[1][1].isNull());
    EXPECT_EQ(c.queryText("select count(*) from nulls where t is null"), "1");
    // The service form: "" for NULL and for no row alike; queryValue tells them apart.
    EXPECT_EQ(c.queryText("select n from nulls where id = 2"), "");
    EXPECT_EQ(c.queryText("select n from nulls where id = 3"), "");
    // queryValue gives a NULL value when a row exists and nothing at all when no row matches.
    EXPECT_TRUE(c.queryValue("select n from nulls where id = 2")->isNull());
    EXPECT_FALSE(c.queryValue("select n from nulls where id = 3"));
}

TEST_F(ConnectionTest, TypedValuesKeepTheirKindAndTextForm) {
    c.exec("create table typed (i bigint, u bigint unsigned, d decimal(12,2), w decimal(10,3), f double, "
           "dt datetime, da date, ti time, b tinyint)");
    // The extremes are chosen on purpose: INT64_MIN, the largest unsigned 64-bit value passed as
    // text, and decimals parsed from text so that their digits stay exact.
    c.exec("insert into typed values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {Value(INT64_MIN), Value("18446744073709551615"), Value(*DecimalValue::parse("1234567890.15")),
            Value(*DecimalValue::parse("-0.125")), Value(0.1), Value::dateTime({2013, 12, 18, 23, 5, 9}),
            Value::date({2013, 12, 18}), Value::time({0, 0, 0, 7, 30, 0}), Value(1)});
    ResultSet r = c.query("select * from typed");
    const Row& row = r.rows.at(0);
    const struct {
        ValueKind kind;
        const char* text;
    } expected[] = {
        {ValueKind::Integer, "-9223372036854775808"},
        {ValueKind::Decimal, "18446744073709551615"},
        {ValueKind::Decimal, "1234567890.15"},
        {ValueKind::Decimal, "-0.125"},
        {ValueKind::Float, "0.1"},
        {ValueKind::DateTime, "2013-12-18 23:05:09"},
        {ValueKind::Date, "2013-12-18"},
        {ValueKind::Time, "07:30:00"},
        {ValueKind::Integer, "1"},
    };
    for (std::size_t i = 0; i < row.size(); ++i) {
        EXPECT_EQ(row[i].kind(), expected[i].kind) << r.columns[i].name;
        EXPECT_EQ(row[i].toText(), expected[i].text) << r.columns[i].name;
    }
    // Column 2 is d, decimal(12,2).
    EXPECT_EQ(r.columns[2].scale, 2);
    // Scale as the column gives it: 14 stored in decimal(12,2) reads "14.00".
    c.exec("update typed set d = ?", {14});
    EXPECT_EQ(c.queryText("select d from typed"), "14.00");
}

TEST_F(ConnectionTest, ExecReturnsChangedRowsAndTheGeneratedKey) {
    c.exec("create table counted (id int auto_increment primary key, v int)");
    // Three rows give 3; the update then matches v = 2 and v = 3, giving 2; the fourth insert gets
    // key 4; the delete matches nothing, giving 0.
    EXPECT_EQ(c.exec("insert into counted (v) values (1), (2), (3)"), 3);
    EXPECT_EQ(c.exec("update counted set v = v + 10 where v >= ?", {2}), 2);
    c.exec("insert into counted (v) values (4)");
    EXPECT_EQ(c.lastInsertId(), 4);
    EXPECT_EQ(c.exec("delete from counted where v = ?", {99}), 0);
}

TEST_F(ConnectionTest, FailedTransactionLeavesNoRows) {
    c.exec("create table saved (id int primary key, v varchar(10))");
    // The third insert repeats key 1 and throws before commit, so the Transaction is destroyed
    // uncommitted while the stack unwinds, and the test expects both earlier rows gone and no
    // transaction open.
    try {
        Transaction t(c);
        c.exec("insert into saved values (1, 'a')");
        c.exec("insert into saved values (2, 'b')");
        c.exec("insert into saved values (1, 'duplicate')");
        t.commit();
        FAIL() << "the duplicate key was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.sqlState(), "23000");
        EXPECT_THAT(e.what(), HasSubstr("Duplicate entry"));
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.queryText("select count(*) from saved"), "0");

    {
        Transaction t(c);
        c.exec("insert into saved values (3, 'c')");
        t.commit();
    }
    EXPECT_EQ(c.queryText("select count(*) from saved"), "1");
    // With no transaction open, commit is expected to throw std::logic_error.
    EXPECT_THROW(c.commit(), std::logic_error);
}

TEST_F(ConnectionTest, ErrorsCarryTheServersTextAndSqlState) {
    try {
        c.query("select * from no_such_table");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.sqlState(), "42S02");
        EXPECT_EQ(e.nativeError(), 1146);
        EXPECT_THAT(e.what(), HasSubstr("no_such_table' doesn't exist"));
        EXPECT_FALSE(e.connectionLost());
    }
    // A default-constructed Connection is not connected, so exec is expected to throw Error.
    EXPECT_THROW(Connection().exec("select 1"), Error);
}

TEST_F(ConnectionTest, AKilledConnectionIsOpenedAgainUnlessATransactionHeldIt) {
    Connection killer = db->connect();
    // Polls at most 500 times, 10 ms apart, about 5 s, until the killed id leaves the processlist.
    auto kill = [&](const std::string& id) {
        killer.exec("kill connection " + id);
        // The kill is asynchronous: wait until the server has dropped the connection.
        for (int i = 0;
             i < 500 && killer.queryText("select count(*) from information_schema.processlist where id = ?",
                                         {Value(id)}) != "0";
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    const std::string first = c.queryText("select connection_id()");
    kill(first);
    // Outside a transaction the lost connection is opened again under the hood: the query answers,
    // and on a new id.
    EXPECT_EQ(c.queryText("select 1"), "1");
    const std::string second = c.queryText("select connection_id()");
    EXPECT_NE(second, first);

    // Inside a transaction the loss has to surface as connectionLost instead of a silent reopen,
    // because the transaction's work is gone with the connection.
    c.begin();
    kill(second);
    try {
        c.queryText("select 1");
        FAIL() << "the killed transaction's connection still answered";
    } catch (const Error& e) {
        EXPECT_TRUE(e.connectionLost()) << e.sqlState() << " " << e.nativeError() << " " << e.what();
        EXPECT_THAT(e.what(), ::testing::AnyOf(HasSubstr("gone away"), HasSubstr("Lost connection"),
                                               HasSubstr("killed")));
    }
    // The rollback ends the lost transaction; the next query is then expected to open a new
    // connection.
    c.rollback();
    EXPECT_EQ(c.queryText("select 2"), "2");
}

TEST_F(ConnectionTest, PasswordWithSeparatorsStaysOneValue) {
    // The user name is cut to 60 characters of the database's name.
    const std::string user = db->name().substr(0, 60);
    const std::string password = "p;w}d{=x;PWD=}"; // account statements take no parameters: no quotes here
    c.exec("drop user if exists '" + user + "'@'127.0.0.1'");
    c.exec("create user '" + user + "'@'127.0.0.1' identified by '" + password + "'");
    auto attributes = db->server().attributes();
    // The root UID and PWD are removed so that the new pair is the only one in the string.
    std::erase_if(attributes, [](const auto& a) { return a.first == "UID" || a.first == "PWD"; });
    attributes.emplace_back("UID", user);
    attributes.emplace_back("PWD", password);
    // current_user() returns user@host, which shows that the login went through as this user, with
    // the whole password as one value.
    EXPECT_EQ(Connection(connectionString(attributes)).queryText("select current_user()"),
              user + "@127.0.0.1");
    c.exec("drop user '" + user + "'@'127.0.0.1'");
}

TEST_F(ConnectionTest, WrongServerFailsToOpenWithTheDriversMessage) {
    auto attributes = db->server().attributes(db->name());
    // The server attributes already hold UID root and an empty PWD; these pairs come after them,
    // and the test expects the login to be refused.
    attributes.emplace_back("PWD", "wrong");
    attributes.emplace_back("UID", "nobody");
    try {
        Connection bad(connectionString(attributes));
        FAIL();
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Access denied"));
    }
}

} // namespace
} // namespace zv::odbc

namespace zv::odbc {
namespace {

TEST_F(ConnectionTest, LongChineseStatementsRunWhole) {
    // 301 columns: '起' and then 300 aliased copies of a Chinese text, a long statement in
    // multi-byte characters.
    std::string sql = "select '起'";
    for (int i = 0; i < 300; ++i)
        sql += ", '是否重新毛重' as 列" + std::to_string(i);
    // 300 runs on the same connection; a failure reports its round.
    for (int round = 0; round < 300; ++round)
        ASSERT_EQ(c.query(sql).columns.size(), 301u) << round;
}

} // namespace
} // namespace zv::odbc

namespace zv::odbc {
namespace {

TEST_F(ConnectionTest, QuotedIdentifiersNameOddTablesAndColumnsExactly) {
    // The name holds a backquote and a statement separator; quoted, it is one identifier and the
    // drop inside it never runs.
    const std::string table = quoteIdentifier("t`x; drop table y");
    c.exec("create table " + table + " (" + quoteIdentifier("价`格") + " int)");
    c.exec("insert into " + table + " values (?)", {7});
    EXPECT_EQ(c.queryText("select " + quoteIdentifier("价`格") + " from " + table), "7");
    EXPECT_EQ(quoteIdentifier("a`b"), "`a``b`");
    c.exec("drop table " + table);
}

} // namespace
} // namespace zv::odbc
