/*
 * Tests PreparedStatement on the suite's shared test database. Single runs and batches must keep
 * values of every kind and NULL, and a refused batch must be undone by its Transaction. Memory
 * must stay flat over many dated batches, a refused run must leave the statement usable, and a
 * query must run again with new parameters. Before each test the fixture recreates the batch table
 * on the per-test connection, so every test starts empty whatever ran before it.
 */
#include "database_test.h"
#include "odbc/error.h"
#include "odbc/prepared_statement.h"

#include <fstream>
#include <gtest/gtest.h>

namespace zv::odbc {
namespace {

class PreparedStatementTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Dropped first because the database lives for the whole suite, so an earlier test's table
        // and rows are still there.
        c.exec("drop table if exists batch");
        // t is wide enough for set 3's 5000 characters plus one multibyte character, and x takes
        // both texts and an integer.
        c.exec("create table batch (id int primary key, t varchar(6000), d decimal(10,2), f double, "
               "dt datetime, da date, ti time, n int, x varchar(20))");
    }
    // Ordering by id makes result row r line up with set r.
    ResultSet rows() { return c.query("select * from batch order by id"); }
};

// Nine placeholders, one per column in table order.
const char* insertRow = "insert into batch values (?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Sets of every kind, NULLs among them; the last column mixes an integer with texts.
std::vector<Params> setsOfEveryKind() {
    // Set 1 carries quotes and a backslash, set 2 an empty string beside NULLs, set 3 a long text
    // with CJK characters, and set 4 a leap day, an all-zero time and a negative integer.
    return {
        {1, "O'Brien \\ \"q\"", *DecimalValue::parse("12.50"), 0.1, Value::dateTime({2026, 3, 1, 8, 0, 0}),
         Value::date({2026, 3, 1}), Value::time({0, 0, 0, 7, 30, 5}), Value(), Value()},
        {2, "", Value(), Value(), Value(), Value(), Value(), 7, 5},
        {3, std::string(5000, 'x') + "粮", *DecimalValue::parse("-0.05"), 1e20, Value(), Value(), Value(),
         Value(), "五"},
        {4, Value(), *DecimalValue::parse("3.00"), -2.5, Value::dateTime({1999, 12, 31, 23, 59, 59}),
         Value::date({2000, 2, 29}), Value::time({0, 0, 0, 0, 0, 0}), -1, Value()},
    };
}

TEST_F(PreparedStatementTest, RunsAgainOrInOneBatchKeepingEveryValueWithItsKindAndNull) {
    const std::vector<Params> sets = setsOfEveryKind();
    // Each pass empties the table and prepares anew, so both modes are checked against the same
    // expected rows.
    for (const bool batch : {false, true}) {
        c.exec("delete from batch");
        PreparedStatement insert(c, insertRow);
        if (batch) {
            insert.execBatch(sets);
            EXPECT_EQ(insert.exec({5, "五", Value(), Value(), Value(), Value(), Value(), Value(), Value()}),
                      1)
                << "a single run after a batch";
        } else {
            for (const Params& set : sets)
                EXPECT_EQ(insert.exec(set), 1);
        }
        const ResultSet read = rows();
        // The batch pass has one more row, the single run with id 5.
        ASSERT_EQ(read.rows.size(), sets.size() + (batch ? 1 : 0));
        for (std::size_t r = 0; r < sets.size(); ++r)
            for (std::size_t i = 0; i < sets[r].size(); ++i) {
                // Set 1's column 8 is the integer 5, which the varchar column returns as the text
                // "5".
                const Value expected =
                    r == 1 && i == 8 ? Value("5") : sets[r][i]; // an integer into a text column
                EXPECT_EQ(read.rows[r][i], expected)
                    << "batch " << batch << ", row " << r << ", " << read.columns[i].name;
            }
    }
}

TEST_F(PreparedStatementTest, BatchWithARefusedSetFailsAndItsTransactionUndoesTheRest) {
    // Id 3 already exists, so the third set of the batch collides.
    c.exec("insert into batch (id) values (3)");
    PreparedStatement insert(c, "insert into batch (id, x) values (?, ?)");
    const std::vector<Params> refused = {{1, "a"}, {2, "b"}, {3, "duplicate"}, {4, "d"}};
    {
        // Leaving this scope without a commit rolls back sets 1 and 2, which ran before the
        // refusal.
        Transaction transaction(c);
        EXPECT_THROW(insert.execBatch(refused), Error);
    }
    EXPECT_EQ(c.queryText("select group_concat(id order by id) from batch"), "3");
    // The same statement still runs after the refused batch.
    insert.execBatch(std::vector<Params>{{1, "a"}, {2, "b"}});
    EXPECT_EQ(insert.execBatch({}), 0) << "an empty batch runs nothing";
    EXPECT_EQ(c.queryText("select group_concat(id order by id) from batch"), "1,2,3");
}

// The process's resident memory in kB, from Linux's /proc. rfind at position 0 tests for the
// prefix, and stol skips the spaces after "VmRSS:" and stops at " kB". Returns 0 if the line is
// missing.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

TEST_F(PreparedStatementTest, ManyBatchesOfDatesAndTimesKeepMemoryFlat) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's quarantine of freed memory would make the growth check meaningless.
    GTEST_SKIP() << "the sanitizer keeps freed memory for a while";
#endif
    PreparedStatement insert(c, "insert into batch (id, dt, da, ti) values (?, ?, ?, ?)");
    long settled = 0;
    // 600 runs of 100 rows, with the table emptied every 100 runs. The baseline is taken after run
    // 99, so the remaining 500 runs, 50,000 rows, must add under 1024 kB.
    for (int run = 0; run < 600; ++run) {
        std::vector<Params> sets;
        for (int r = 0; r < 100; ++r)
            sets.push_back({run * 100 + r, Value::dateTime({2026, 3, 1, 8, 0, r % 60}),
                            Value::date({2026, 3, 1}), Value::time({0, 0, 0, 7, 30, 5})});
        insert.execBatch(sets);
        if (run % 100 == 99)
            c.exec("delete from batch");
        if (run == 99)
            settled = residentKilobytes();
    }
    EXPECT_LT(residentKilobytes() - settled, 1024) << "kB kept by 50,000 dated rows";
}

TEST_F(PreparedStatementTest, RefusedRunChangesNothingAndTheStatementStaysUsable) {
    c.exec("insert into batch (id) values (3)");
    PreparedStatement insert(c, "insert into batch (id, x) values (?, ?)");
    try {
        insert.exec({3, "duplicate"});
        ADD_FAILURE() << "the duplicate key was accepted";
    } catch (const Error& error) {
        // SQLSTATE 23000 is the standard class for an integrity constraint violation.
        EXPECT_EQ(error.sqlState(), "23000") << error.what();
    }
    EXPECT_EQ(insert.exec({1, "a"}), 1);
    // "1,3" shows the refused run left no row.
    EXPECT_EQ(c.queryText("select group_concat(id order by id) from batch"), "1,3");
}

TEST_F(PreparedStatementTest, QueryRunsAgainWithNewValues) {
    c.exec("insert into batch (id, x) values (1, '一'), (2, '二'), (3, NULL)");
    PreparedStatement select(c, "select x from batch where id >= ? order by id");
    // Ids 2 and 3 are at least 2, so two rows.
    EXPECT_EQ(select.query({2}).rows.size(), 2);
    const ResultSet one = select.query({3});
    ASSERT_EQ(one.rows.size(), 1);
    // Row 3's NULL arrives as a null Value, not as empty text.
    EXPECT_TRUE(one.rows[0][0].isNull());
    EXPECT_EQ(one.columns.at(0).name, "x");
    // The third run rebinds to 1, whose first row holds '一'.
    EXPECT_EQ(select.query({1}).rows.at(0).at(0), Value("一"));
}

} // namespace
} // namespace zv::odbc
