/*
 * Checks how a terminal identity is derived from the local network state, that reading this
 * computer's network gives a host name and a well-formed MAC address, how an instrument list is
 * parsed, and how database values are turned into text.
 */
#include "LocalNetwork.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "decimal/decimal.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The table shows which field the identity is expected to come from: a MAC address when one was
// read, the host name for a loopback address with no MAC, and "error : " plus the code when
// macError is nonzero.
TEST(TerminalIdentity, FollowsTheNetworkState) {
    struct Case {
        hestova::LocalNetwork network;
        QString identity;
    };
    const Case cases[] = {
        {{"192.168.1.20", "weigh-1", "00:1A:2B:3C:4D:5E", 0}, "00:1A:2B:3C:4D:5E"},
        {{"127.0.0.1", "weigh-1", "", 0}, "weigh-1"},
        {{"192.168.1.20", "weigh-1", "", 19}, "error : 19"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hestova::terminalIdentity(c.network), c.identity) << c.network.ipAddress.toStdString();
}

TEST(TerminalIdentity, ReadsThisComputer) {
    const hestova::LocalNetwork network = hestova::readLocalNetwork();
    EXPECT_FALSE(network.hostName.isEmpty());
    // The MAC pattern is checked only when a real address was read without error, since a
    // loopback-only machine may have none.
    if (network.ipAddress != "127.0.0.1" && network.macError == 0) {
        EXPECT_TRUE(
            QRegularExpression("^([0-9A-F]{2}:){5}[0-9A-F]{2}$").match(network.macAddress).hasMatch());
    }
}

TEST(InstrumentNumbers, ParsesTheListNotSubstrings) {
    EXPECT_EQ(hestova::instrumentNumbers("1,2,"), (QList<int>{1, 2}));
    EXPECT_EQ(hestova::instrumentNumbers("10,11,"), (QList<int>{10, 11}));
    EXPECT_EQ(hestova::instrumentNumbers("1"), (QList<int>{1}));
    // The stray "x", the empty entry, the 0 and the repeated 3 are all expected to drop out,
    // leaving one 3.
    EXPECT_EQ(hestova::instrumentNumbers("x,3,,0,3"), (QList<int>{3}));
}

} // namespace

namespace {

TEST(TextForms, AreThoseOfTheProgram) {
    using zv::odbc::DateTime;
    using zv::odbc::Value;
    // The short date format persists past any single call, so it is set before the date cases and
    // restored at the end.
    hestova::setShortDateFormat("yyyy-MM-dd");
    EXPECT_EQ(hestova::textOf(Value()), "");
    EXPECT_EQ(hestova::textOf(Value(42)), "42");
    EXPECT_EQ(hestova::textOf(Value(*zv::Decimal::parse("14.50"))), "14.5");
    // Decimals lose trailing fractional zeros and the sign of a zero, while "1200" keeps its
    // integer zeros.
    EXPECT_EQ(hestova::textOf(Value(*zv::Decimal::parse("-0.00"))), "0");
    EXPECT_EQ(hestova::textOf(Value(*zv::Decimal::parse("1200"))), "1200");
    // The hour is unpadded and minutes and seconds are padded; at midnight the time is left off
    // entirely.
    EXPECT_EQ(hestova::textOf(Value::dateTime(DateTime{2026, 12, 13, 8, 5, 9})), "2026-12-13 8:05:09");
    EXPECT_EQ(hestova::textOf(Value::dateTime(DateTime{2026, 12, 13, 0, 0, 0})), "2026-12-13");
    hestova::setShortDateFormat("yyyyMMdd");
    EXPECT_EQ(hestova::textOf(Value::date(DateTime{2026, 1, 2})), "20260102");
    hestova::setShortDateFormat("yyyy-MM-dd");
}

} // namespace
