/*
 * Unit tests for the ODBC layer's value types: parsing DateTime, the text form and conversions of
 * Value, how Error sorts lost connections by whether a statement may have run, and how
 * connectionString quotes values. Each test builds its values directly and checks results with
 * gtest expectations, so no server or connection is involved.
 */
#include "odbc/connection.h"
#include "odbc/error.h"
#include "odbc/value.h"

#include <gtest/gtest.h>

namespace zv::odbc {
namespace {

// Three forms are accepted: a date, a date and time joined by a space or 'T', and a bare time. A
// bare time leaves year, month and day at zero.
TEST(DateTime, ParsesTheThreeFormsAndRejectsImpossibleDates) {
    EXPECT_EQ(DateTime::parse("2013-12-18"), (DateTime{2013, 12, 18, 0, 0, 0}));
    EXPECT_EQ(DateTime::parse("2013-12-18 07:05:09"), (DateTime{2013, 12, 18, 7, 5, 9}));
    EXPECT_EQ(DateTime::parse("2013-12-18T23:59:59"), (DateTime{2013, 12, 18, 23, 59, 59}));
    EXPECT_EQ(DateTime::parse("08:30:00"), (DateTime{0, 0, 0, 8, 30, 0}));
    EXPECT_EQ(DateTime::parse("2024-02-29"), (DateTime{2024, 2, 29, 0, 0, 0}));
    // Each rejected string is streamed into the failure message, so a failing case names itself.
    // The list covers empty text, unpadded or compact dates, a month or day out of range, 29
    // February of a non-leap year, hour 24, minute 60 and a missing seconds field.
    for (const char* bad : {"", "2013-2-18", "2013-13-01", "2013-04-31", "2023-02-29", "2013-12-18 24:00:00",
                            "2013-12-18 12:60:00", "20131218", "2013-12-18 07:05", "x013-12-18"})
        EXPECT_FALSE(DateTime::parse(bad)) << bad;
}

TEST(Value, TextFormOfEveryKind) {
    struct Case {
        Value value;
        const char* text;
    };
    // Years below 1000 are zero-padded to four digits. A time-only DateTime printed as a date and
    // time shows zero date parts. A negative hour keeps its sign and gets no padding.
    const Case cases[] = {
        {Value(), ""},
        {Value(""), ""},
        {Value("粮食 'a' \\b"), "粮食 'a' \\b"},
        {Value(-42), "-42"},
        {Value(INT64_MAX), "9223372036854775807"},
        {Value(*DecimalValue::parse("14.50")), "14.50"},
        {Value(*DecimalValue::parse("-.5")), "-0.5"},
        {Value(0.1), "0.1"},
        {Value::date({2013, 12, 18}), "2013-12-18"},
        {Value::time({0, 0, 0, 7, 5, 9}), "07:05:09"},
        {Value::dateTime({2013, 12, 18, 0, 0, 0}), "2013-12-18 00:00:00"},
        {Value::date({987, 3, 4}), "0987-03-04"},
        {Value::dateTime({0, 0, 0, 23, 59, 58}), "0000-00-00 23:59:58"},
        {Value::time({0, 0, 0, -1, 5, 9}), "-1:05:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.toText(), c.text);
    // Null and empty text print alike but are distinct values. Null has its own kind, so the two
    // never compare equal.
    EXPECT_TRUE(Value().isNull());
    EXPECT_FALSE(Value("").isNull());
    EXPECT_NE(Value(), Value(""));
}

TEST(Value, ConversionsParseTextAndRefuseWhatDoesNotFit) {
    EXPECT_EQ(Value("123").toInteger(), 123);
    // A decimal converts to an integer only when its fraction is all zeros: 12.00 gives 12, while
    // 12.5 is refused rather than truncated.
    EXPECT_EQ(Value(*DecimalValue::parse("12.00")).toInteger(), 12);
    EXPECT_FALSE(Value(*DecimalValue::parse("12.5")).toInteger());
    EXPECT_FALSE(Value("12a").toInteger());
    EXPECT_FALSE(Value().toInteger());
    EXPECT_EQ(Value(7).toDecimal()->toString(), "7");
    EXPECT_EQ(Value("-3.25").toDecimal()->toString(), "-3.25");
    // Exponent notation is refused as a decimal. An integer has no date form.
    EXPECT_FALSE(Value("1e5").toDecimal());
    EXPECT_EQ(Value("2013-12-18 07:05:09").toDateTime(), (DateTime{2013, 12, 18, 7, 5, 9}));
    EXPECT_FALSE(Value(5).toDateTime());
}

// Each case gives an ODBC state and a native server code, whether the connection counts as lost,
// and whether the statement's outcome is unknown.
TEST(Error, LostConnectionsTellWhetherTheStatementMayHaveRun) {
    struct Case {
        const char* state;
        int native;
        bool lost;
        bool mayHaveRun;
    };
    for (const Case& c : {
             Case{"HY000", 5014, true, false}, // Write error: Broken pipe (32)
             Case{"08S01", 2006, true, false}, // Server has gone away
             Case{"08003", 0, true, false},    // Connection not open
             Case{"HY000", 2002, true, false}, // Can't connect through socket
             Case{"HY000", 2003, true, false}, // Can't connect to server
             Case{"70100", 1927, true, true},  // Connection was killed, maybe after the statement ran
             Case{"08S01", 1053, true, true},  // Server shutdown in progress, the same
             Case{"08S01", 2013, true, true},  // Lost connection to server during query
             Case{"HY000", 5013, true, true},  // Read error
             Case{"40001", 1213, false, false},
             Case{"23000", 1062, false, false},
         }) {
        const Error error("text", c.state, c.native);
        EXPECT_EQ(error.connectionLost(), c.lost) << c.native;
        EXPECT_EQ(error.outcomeUnknown(), c.mayHaveRun) << c.native;
        // changedNothing clears the unknown outcome and keeps the native code. mayHaveRun sets the
        // unknown outcome only for a lost connection. atOpening marks a failed opening in every
        // case.
        EXPECT_FALSE(error.changedNothing().outcomeUnknown()) << c.native;
        EXPECT_EQ(error.mayHaveRun().outcomeUnknown(), c.lost) << c.native;
        EXPECT_EQ(error.changedNothing().nativeError(), c.native);
        EXPECT_TRUE(error.atOpening().openingFailed());
    }
}

// Each value is wrapped in braces and every closing brace inside it is doubled, so a semicolon or
// brace in a password cannot end the value early: a;b}c becomes {a;b}}c}.
TEST(ConnectionString, BracesEveryValueAndDoublesClosingBraces) {
    EXPECT_EQ(connectionString({{"DSN", "food"}, {"UID", "root"}, {"PWD", "a;b}c"}}),
              "DSN={food};UID={root};PWD={a;b}}c};");
}

} // namespace
} // namespace zv::odbc
