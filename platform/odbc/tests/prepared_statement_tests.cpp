#include "odbc/error.h"
#include "odbc/prepared_statement.h"
#include "odbc/testing/test_database.h"

#include <gtest/gtest.h>

namespace zv::odbc {
namespace {

class PreparedStatementTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new testing::TestDatabase; }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override {
        c = db->connect();
        c.exec("drop table if exists batch");
        c.exec("create table batch (id int primary key, t varchar(6000), d decimal(10,2), f double, "
               "dt datetime, da date, ti time, n int, x varchar(20))");
    }
    ResultSet rows() { return c.query("select * from batch order by id"); }

    static testing::TestDatabase* db;
    Connection c;
};
testing::TestDatabase* PreparedStatementTest::db = nullptr;

const char* insertBatch = "insert into batch values (?, ?, ?, ?, ?, ?, ?, ?, ?)";

TEST_F(PreparedStatementTest, BatchKeepsEveryValueWithItsKindAndNull) {
    const std::vector<Params> sets = {
        {1, "O'Brien \\ \"q\"", *DecimalValue::parse("12.50"), 0.1, Value::dateTime({2026, 3, 1, 8, 0, 0}),
         Value::date({2026, 3, 1}), Value::time({0, 0, 0, 7, 30, 5}), Value(), Value()},
        {2, "", Value(), Value(), Value(), Value(), Value(), 7, Value()},
        {3, std::string(5000, 'x') + "粮", *DecimalValue::parse("-0.05"), 1e20, Value(), Value(), Value(),
         Value(), Value()},
        {4, Value(), *DecimalValue::parse("3.00"), -2.5, Value::dateTime({1999, 12, 31, 23, 59, 59}),
         Value::date({2000, 2, 29}), Value::time({0, 0, 0, 0, 0, 0}), -1, Value()},
    };
    PreparedStatement insert(c, insertBatch);
    EXPECT_EQ(insert.execBatch(sets), 4);
    const ResultSet read = rows();
    ASSERT_EQ(read.rows.size(), sets.size());
    for (std::size_t r = 0; r < sets.size(); ++r)
        for (std::size_t i = 0; i < sets[r].size(); ++i)
            EXPECT_EQ(read.rows[r][i], sets[r][i]) << "row " << r << ", " << read.columns[i].name;

    // Run again with other sets, a single one too.
    c.exec("delete from batch");
    EXPECT_EQ(insert.execBatch(std::span(sets).subspan(1, 2)), 2);
    EXPECT_EQ(insert.exec(sets[0]), 1);
    EXPECT_EQ(c.queryText("select group_concat(id order by id) from batch"), "1,2,3");
}

TEST_F(PreparedStatementTest, ValuesOfMixedKindsGoSetBySet) {
    PreparedStatement insert(c, "insert into batch (id, x) values (?, ?)");
    const std::vector<Params> sets = {{1, 5}, {2, "五"}, {3, Value()}};
    EXPECT_EQ(insert.execBatch(sets), 3);
    EXPECT_EQ(c.queryText("select group_concat(ifnull(x, 'NULL') order by id) from batch"), "5,五,NULL");
}

TEST_F(PreparedStatementTest, RefusedSetFailsTheBatchAndATransactionKeepsNothing) {
    c.exec("insert into batch (id) values (3)");
    PreparedStatement insert(c, "insert into batch (id, x) values (?, ?)");
    const std::vector<Params> sets = {{1, "a"}, {2, "b"}, {3, "duplicate"}, {4, "d"}};
    {
        Transaction transaction(c);
        try {
            insert.execBatch(sets);
            ADD_FAILURE() << "the duplicate key was accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.sqlState(), "23000") << error.what();
        }
    }
    EXPECT_EQ(c.queryText("select group_concat(id) from batch"), "3");
    // The statement stays usable.
    EXPECT_EQ(insert.execBatch(std::span(sets).first(2)), 2);
}

TEST_F(PreparedStatementTest, QueryRunsAgainWithNewValues) {
    c.exec("insert into batch (id, x) values (1, '一'), (2, '二'), (3, NULL)");
    PreparedStatement select(c, "select x from batch where id >= ? order by id");
    EXPECT_EQ(select.query({2}).rows.size(), 2);
    const ResultSet one = select.query({3});
    ASSERT_EQ(one.rows.size(), 1);
    EXPECT_TRUE(one.rows[0][0].isNull());
    EXPECT_EQ(one.columns.at(0).name, "x");
    EXPECT_EQ(select.query({1}).rows.at(0).at(0), Value("一"));
}

} // namespace
} // namespace zv::odbc
