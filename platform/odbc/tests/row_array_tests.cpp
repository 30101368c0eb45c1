/*
 * Tests that queries return every row and cell intact: 2500 rows that arrive in several blocks,
 * multibyte and long text columns, and empty results. Each test creates its table on the fixture's
 * connection c, fills it, queries it, and compares each cell with the value it computed or
 * inserted.
 */
#include "database_test.h"
#include "odbc/connection.h"
#include "odbc/prepared_statement.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zv::odbc {
namespace {

using RowArrayTest = DatabaseTest;

// Concatenates text the given number of times; zero or a negative count gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Thousands of rows come in several blocks; every cell of every block lands in its own row.
TEST_F(RowArrayTest, ResultsOfManyBlocksArriveWholeAndInOrder) {
    c.exec("create table many (id int primary key, 姓名 varchar(20), 单价 decimal(8,1), 时间 datetime, "
           "日期 date, 扣重 int, 比例 double)");
    constexpr int rows = 2500;
    // Each nullable column goes NULL on a different period (every 3rd, 4th, 5th or 2nd id), so
    // NULLs fall in varying cells of each row.
    c.exec("insert into many select seq, if(seq % 3 = 0, null, concat('张', seq)), if(seq % 4 = 0, null, "
           "-seq / 10), '2026-03-01 08:00:00' + interval seq second, if(seq % 5 = 0, null, '2026-03-01'), "
           "if(seq % 2 = 0, null, seq), seq / 4e0 from seq_1_to_" +
           std::to_string(rows));
    PreparedStatement select(c, "select * from many where id <= ? order by id");
    // The same prepared statement runs first for all rows, then for a single row, so a large
    // result is followed by a one-row result.
    for (const int limit : {rows, 1}) {
        const ResultSet r = select.query({limit});
        ASSERT_EQ(r.rows.size(), static_cast<std::size_t>(limit));
        for (int id = 1; id <= limit; ++id) {
            const Row& row = r.rows[id - 1];
            const std::string n = std::to_string(id);
            ASSERT_EQ(row.at(0), Value(id));
            EXPECT_EQ(row[1], id % 3 == 0 ? Value() : Value("张" + n)) << id;
            // Mirrors -seq / 10 stored as decimal(8,1); for example, id 23 gives "-2.3".
            const std::string price = "-" + std::to_string(id / 10) + "." + std::to_string(id % 10);
            EXPECT_EQ(row[2], id % 4 == 0 ? Value() : Value(*DecimalValue::parse(price))) << id;
            // The insert adds id seconds to 08:00:00, so id 75 gives 08:01:15; the hour stays 8
            // because ids stop below 3600.
            EXPECT_EQ(row[3], Value::dateTime({2026, 3, 1, 8, id / 60 % 60, id % 60})) << id;
            EXPECT_EQ(row[4], id % 5 == 0 ? Value() : Value::date({2026, 3, 1})) << id;
            EXPECT_EQ(row[5], id % 2 == 0 ? Value() : Value(id)) << id;
            // seq / 4e0 is a double division, so id 5 gives 1.25.
            EXPECT_EQ(row[6], Value(id / 4.0)) << id;
        }
    }
}

// A column filled to its declared length with characters of four bytes (and of GBK's rare range)
// fits its cell; a long text column before and after bound ones is read whole.
TEST_F(RowArrayTest, FullWidthAndLongTextsAreReadWhole) {
    c.exec(
        "create table widths (id int primary key, 备注 text, 名 varchar(10), 码 char(4), 额 decimal(10,2), "
        "附 mediumtext)");
    const std::string four = repeated("𠮷", 10);
    const std::string rare = repeated("镕", 10);
    // At 3000 characters, this is far longer than any varchar column in the table.
    const std::string longText = repeated("粮", 3000);
    const std::vector<Params> inserted = {
        {1, longText, four, "〇㐀丂癿", *DecimalValue::parse("-99999999.99"), ""},
        {2, Value(), rare, Value(), Value(), longText},
        {3, "", "", "", *DecimalValue::parse("0.05"), Value()},
    };
    for (const Params& values : inserted)
        c.exec("insert into widths values (?, ?, ?, ?, ?, ?)", values);
    const std::vector<std::string> names = {"id", "备注", "名", "码", "额", "附"};
    for (const char* query :
         {"select * from widths order by id", "select id, 名, 码, 额 from widths order by id"}) {
        const ResultSet r = c.query(query);
        ASSERT_EQ(r.rows.size(), inserted.size()) << query;
        for (std::size_t row = 0; row < inserted.size(); ++row)
            for (std::size_t i = 0; i < r.columns.size(); ++i) {
                // Maps a result column back to its position in the inserted Params by name, since
                // the second query selects only some columns; for example, 额 is result column 3
                // but source 4.
                const auto source = std::ranges::find(names, r.columns[i].name) - names.begin();
                EXPECT_EQ(r.rows[row][i], inserted[row].at(source))
                    << query << ": row " << row << ", " << r.columns[i].name;
            }
    }
}

TEST_F(RowArrayTest, EmptyResultsStillDescribeTheirColumns) {
    c.exec("create table nothing (id int, 名 varchar(10), 备注 text)");
    for (const char* query : {"select * from nothing", "select id, 名 from nothing where id = 1"}) {
        const ResultSet r = c.query(query);
        EXPECT_TRUE(r.rows.empty()) << query;
        EXPECT_EQ(r.columns.at(1).name, "名") << query;
    }
    // With no row at all, queryValue yields an empty result, which converts to false.
    EXPECT_FALSE(c.queryValue("select id from nothing"));
}

} // namespace
} // namespace zv::odbc
