// Several terminals storing new inbound vouchers at the same moment, each on its own connection, with
// the statements of the entry window's save under the shared retry rule.
#include "SchemaLoader.h"
#include "odbc/testing/test_database.h"
#include "odbc/transaction_retry.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every terminal stores into this one branch, so all threads compete for the same max(凭证号) and the
// same next number.
const std::string kBranch = "东山粮库";

// One voucher as the entry window stores it: next number, insert, stamp, seal row and seal.
std::int64_t storeVoucher(zv::odbc::Connection& c, const std::string& terminal) {
    // The lambda assigns number on each run, so the value returned is the one computed by the last
    // run of the body.
    std::int64_t number = 0;
    zv::odbc::withTransactionRetry(
        c,
        [&](int) {
            // The next number is max+1 within the branch. Two connections that read the same max
            // compute the same number. The test's gap-free and distinct-number checks depend on
            // the retryOnDuplicateKey and serializeOn options passed below.
            number = c.queryValue("select coalesce(max(凭证号),0) from foodin where 分厂=?", {kBranch})
                         ->toInteger()
                         .value() +
                     1;
            c.exec("insert into foodin(分厂,凭证号,检验单号,姓名,原粮品名) values (?,?,?,'张三','玉米')",
                   {kBranch, number, std::to_string(number)});
            c.exec("update foodin set 录入员=?,凭证录入时间=now(),流程号=1,MAC=? where 分厂=? and 凭证号=?",
                   {"李四", terminal, kBranch, number});
            c.exec("insert into foodin_key(分厂,MAC,凭证号) values (?,?,?)", {kBranch, terminal, number});
            // The seal is read back from v_foodin after the update has stamped 凭证录入时间. It
            // therefore begins with the number followed by 'xx', which is the shape the test
            // checks in foodin_key.密码1.
            const std::string sealed = c.queryText(
                "select concat(凭证号,'xx',凭证录入时间,'xx') from v_foodin where 分厂=? and 凭证号=?",
                {kBranch, number});
            c.exec("update foodin_key set 密码1=? where 分厂=? and 凭证号=?", {sealed, kBranch, number});
        },
        {.retryOnDuplicateKey = true, .serializeOn = "foodin/" + kBranch});
    return number;
}

// Four terminals each storing forty vouchers give 160 rows, numbered 1 to 160.
TEST(ConcurrentSave, EveryTerminalsVoucherIsStoredWithTheNextNumberAndOneSeal) {
    zv::odbc::testing::TestDatabase db;
    {
        zv::odbc::Connection admin = db.connect();
        hestova::testing::loadSchema(admin, {"tables", "views"});
    }
    constexpr int terminals = 4;
    constexpr int saves = 40;
    // Each slot is written only by its own thread, so no lock is needed. An empty string means
    // that terminal finished without an exception.
    std::vector<std::string> failures(terminals);
    std::vector<std::thread> threads;
    for (int t = 0; t < terminals; ++t)
        threads.emplace_back([&, t] {
            try {
                // Each thread opens its own connection, so the saves run as separate concurrent
                // transactions.
                zv::odbc::Connection c = db.connect();
                for (int i = 0; i < saves; ++i)
                    storeVoucher(c, "terminal-" + std::to_string(t));
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& failure : failures)
        EXPECT_EQ(failure, "");

    zv::odbc::Connection c = db.connect();
    EXPECT_EQ(c.queryText("select count(*) from foodin where 分厂=? and 流程号=1", {kBranch}),
              std::to_string(terminals * saves));
    // Numbers 1..N without a gap, each sealed exactly once.
    EXPECT_EQ(
        c.queryText("select concat(min(凭证号),'-',max(凭证号),'-',count(distinct 凭证号)) from foodin"),
        "1-" + std::to_string(terminals * saves) + "-" + std::to_string(terminals * saves));
    // This counts vouchers whose number of matching seal rows differs from one. A result of "0"
    // means every voucher has exactly one seal that starts with its own number and 'xx'.
    EXPECT_EQ(
        c.queryText("select count(*) from foodin f where (select count(*) from foodin_key k where "
                    "k.分厂=f.分厂 and k.凭证号=f.凭证号 and k.密码1 like concat(f.凭证号,'xx%')) <> 1"),
        "0");
    // Equal counts in foodin_key and foodin mean no save left an extra key row behind.
    EXPECT_EQ(c.queryText("select count(*) from foodin_key"), std::to_string(terminals * saves));
}

} // namespace
