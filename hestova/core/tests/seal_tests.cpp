/*
 * Tests SealRecord, which takes a voucher and a step number, reads that step's key fields from the
 * voucher's row and stores them encrypted in the key table for that voucher. Steps 1 to 4 write
 * 密码1 to 密码4 of foodin_key, and steps 11 to 13 write 密码1 to 密码3 of foodotherin_key. The sealed
 * text is the voucher number followed by each field, with "xx" after every part. sealOf reads a
 * column back for the current branch and decrypts it with SealKey, so a seal only matches if it
 * was written under that key.
 */
#include "HestovaEnvironment.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"

#include <gtest/gtest.h>

namespace {

class Seal : public ::testing::Test {
protected:
    // The key row is looked up by branch, and the test checks that it records the terminal's MAC,
    // so both are set before any seal.
    Seal() {
        env.connect();
        env.main->Branch = "一分厂";
        env.main->TerminalMac = "00:1A:2B:3C:4D:5E";
    }

    // The voucher is passed as a bound parameter, while the table and column names are joined into
    // the SQL text.
    QString sealOf(const char* table, const char* column, int voucher) {
        const std::string cipher = env.admin.queryText(std::string("select ") + column + " from " + table +
                                                           " where 分厂='一分厂' and 凭证号=?",
                                                       {voucher});
        return fmWait->DecryptString(QString::fromStdString(cipher), env.main->SealKey);
    }

    hestova::testing::HestovaEnvironment env;
};

TEST_F(Seal, EachInboundStepSealsItsKeyFields) {
    env.admin.exec(
        "insert into foodin(分厂,凭证号,凭证录入时间,流程号) values('一分厂',101,'2026-12-13 08:05:09',1)");
    fmWait->SealRecord(101, 1);
    // The hour has no leading zero: 08:05:09 is sealed as 8:05:09.
    EXPECT_EQ(sealOf("foodin_key", "密码1", 101), "101xx2026-12-13 8:05:09xx");
    EXPECT_EQ(env.admin.queryText("select MAC from foodin_key where 凭证号=101"), "00:1A:2B:3C:4D:5E");

    env.admin.exec("update foodin set 毛重=31250,毛重时间='2026-12-13 09:00:00',流程号=2 where 凭证号=101");
    fmWait->SealRecord(101, 2);
    EXPECT_EQ(sealOf("foodin_key", "密码2", 101), "101xx31250xx2026-12-13 9:00:00xx");

    env.admin.exec("update foodin set 皮重=11250,皮重时间='2026-12-14 00:00:00',流程号=3 where 凭证号=101");
    fmWait->SealRecord(101, 3);
    EXPECT_EQ(sealOf("foodin_key", "密码3", 101), "101xx11250xx2026-12-14xx"); // no time at midnight

    env.admin.exec("update foodin set 结算时间='2026-12-14 10:30:00',流程号=4 where 凭证号=101");
    fmWait->SealRecord(101, 4);
    // The payment comes from the view rather than being computed here, so the seal is compared
    // with that value written through textOf.
    const auto paid = env.admin.queryValue("select 实付款 from v_foodin where 凭证号=101");
    ASSERT_TRUE(paid);
    EXPECT_EQ(sealOf("foodin_key", "密码4", 101),
              "101xx" + hestova::textOf(*paid) + "xx2026-12-14 10:30:00xx");
    // All four steps write into the same row for voucher 101 rather than adding a row per step.
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin_key"), "1");
}

TEST_F(Seal, TheSettlementSealHoldsThePaymentAsPlainDecimals) {
    // 1183.3 元/t x 20001 kg = 23667.18, less 2.5 元/t unloading (50.00): 23617.18 paid.
    env.admin.exec(
        "insert into foodin(分厂,凭证号,水分,标准水分,实际单价,卸车费标准,毛重,皮重,结算时间,流程号) "
        "values('一分厂',102,14.0,14.0,1183.3,2.5,31250,11249,'2026-12-14 10:30:00',4)");
    // The step 1 seal runs first, following the same step order as the flow test above.
    fmWait->SealRecord(102, 1);
    fmWait->SealRecord(102, 4);
    EXPECT_EQ(sealOf("foodin_key", "密码4", 102), "102xx23617.18xx2026-12-14 10:30:00xx");
    // 1183 x 20000 kg = 23660.00, less 50.00: whole yuan lose their decimals.
    env.admin.exec("update foodin set 实际单价=1183, 皮重=11250 where 凭证号=102");
    fmWait->SealRecord(102, 4);
    EXPECT_EQ(sealOf("foodin_key", "密码4", 102), "102xx23610xx2026-12-14 10:30:00xx");
}

TEST_F(Seal, ExternalPurchaseStepsSealIntoTheirOwnTable) {
    env.admin.exec("insert into foodotherin(分厂,凭证号,凭证录入时间,流程号) values('一分厂',7,'2026-12-13 "
                   "08:00:01',1)");
    fmWait->SealRecord(7, 11);
    env.admin.exec("update foodotherin set 毛重=20000,毛重时间='2026-12-13 09:10:11' where 凭证号=7");
    fmWait->SealRecord(7, 12);
    env.admin.exec("update foodotherin set 皮重=8000,皮重时间='2026-12-13 09:40:00' where 凭证号=7");
    fmWait->SealRecord(7, 13);
    EXPECT_EQ(sealOf("foodotherin_key", "密码1", 7), "7xx2026-12-13 8:00:01xx");
    EXPECT_EQ(sealOf("foodotherin_key", "密码2", 7), "7xx20000xx2026-12-13 9:10:11xx");
    EXPECT_EQ(sealOf("foodotherin_key", "密码3", 7), "7xx8000xx2026-12-13 9:40:00xx");
    // None of the external purchase seals reach the inbound key table.
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin_key"), "0");
}

TEST_F(Seal, FollowsTheShortDateFormatOfTheRun) {
    // The date part follows the format set for the run, so 2026-01-02 is sealed as 20260102 while
    // the time keeps its own form.
    hestova::setShortDateFormat("yyyyMMdd");
    env.admin.exec(
        "insert into foodin(分厂,凭证号,凭证录入时间,流程号) values('一分厂',5,'2026-01-02 13:14:15',1)");
    fmWait->SealRecord(5, 1);
    EXPECT_EQ(sealOf("foodin_key", "密码1", 5), "5xx20260102 13:14:15xx");
}

TEST_F(Seal, AMissingVoucherChangesNothing) {
    // A voucher with no row writes no key row and raises no error.
    fmWait->SealRecord(999, 2);
    EXPECT_EQ(env.admin.queryText("select count(*) from foodin_key"), "0");
    // Step 5 is not one of the handled steps and throws invalid_argument.
    EXPECT_THROW(fmWait->SealRecord(1, 5), std::invalid_argument);
}

} // namespace
