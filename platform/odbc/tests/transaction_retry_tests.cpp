#include "odbc/testing/test_database.h"
#include "odbc/transaction_retry.h"
#include "testing/wait_scale.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace zv::odbc {
namespace {

// The rows a session's transaction locks, once the server's cache of its transactions shows it (it is
// refreshed now and then, not at each statement).
std::string rowsLocked(Connection& watch, const std::string& session) {
    const auto until = std::chrono::steady_clock::now() + scaledWait(std::chrono::seconds(10));
    std::string locked;
    while ((locked = watch.queryText("select trx_rows_locked from information_schema.innodb_trx "
                                     "where trx_mysql_thread_id = ?",
                                     {session}))
               .empty() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return locked;
}

class TransactionRetry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new testing::TestDatabase;
        db->connect().exec("create table counters (id int primary key, n int not null)");
    }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override {
        c.exec("delete from counters");
        c.exec("insert into counters values (1, 0)");
    }

    static testing::TestDatabase* db;
    Connection c = db->connect();
};
testing::TestDatabase* TransactionRetry::db = nullptr;

TEST_F(TransactionRetry, LockWaitTimeOutRollsBackAndRunsTheWholeBodyAgain) {
    Connection other = db->connect();
    other.begin();
    other.exec("update counters set n = 100 where id = 1");
    c.exec("set session innodb_lock_wait_timeout = 1");

    int attempts = 0;
    withTransactionRetry(c, [&](int attempt) {
        attempts = attempt;
        c.exec("insert into counters values (?, 0)", {10 + attempt});
        if (attempt == 2)
            other.commit(); // the other terminal finishes meanwhile
        c.exec("update counters set n = n + 1 where id = 1");
    });
    EXPECT_EQ(attempts, 2);
    // The first attempt's insert went with its rollback; the second attempt's stayed.
    EXPECT_EQ(c.queryText("select group_concat(id order by id) from counters"), "1,12");
    EXPECT_EQ(c.queryText("select n from counters where id = 1"), "101");
}

TEST_F(TransactionRetry, OtherErrorsAndTheLastAttemptReachTheCallerRolledBack) {
    struct Case {
        RetryPolicy policy;
        int expectedAttempts;
    };
    for (const Case& test :
         {Case{{}, 1}, Case{{.retryOnDuplicateKey = true, .serializeOn = {}, .attempts = 3}, 3}}) {
        int attempts = 0;
        try {
            withTransactionRetry(
                c,
                [&](int attempt) {
                    attempts = attempt;
                    c.exec("update counters set n = n + 1 where id = 1");
                    c.exec("insert into counters values (1, 0)");
                },
                test.policy);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.nativeError(), kDuplicateKey);
        }
        EXPECT_EQ(attempts, test.expectedAttempts);
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(c.queryText("select n from counters where id = 1"), "0");
    }
}

// A save stalled by what another session holds ends once its budget is spent, rolled back: behind the
// save lock, a row lock, or a table lock that no lock wait time-out bounds. The session's own time-outs
// are back afterwards.
TEST_F(TransactionRetry, AStalledSaveEndsWithinItsBudgetRolledBack) {
    struct Case {
        const char* name;
        std::function<void(Connection&)> hold;
        int error;
    };
    const Case cases[] = {
        {"save lock",
         [](Connection& other) { other.queryText("select get_lock(concat(database(),'/counters'),0)"); },
         kLockWaitTimeout},
        {"row lock",
         [](Connection& other) {
             other.begin();
             other.exec("update counters set n = 100 where id = 1");
         },
         kLockWaitTimeout},
        {"table lock", [](Connection& other) { other.exec("lock tables counters write"); },
         kStatementTimeout},
    };
    const auto timeOuts = [&] {
        return c.queryText(
            "select concat(@@session.innodb_lock_wait_timeout,'/',@@session.max_statement_time)");
    };
    const std::string before = timeOuts();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Connection other = db->connect();
        test.hold(other);
        const auto start = std::chrono::steady_clock::now();
        try {
            withTransactionRetry(c,
                                 [&](int attempt) {
                                     c.exec("insert into counters values (?, 0)", {100 + attempt});
                                     c.exec("update counters set n = n + 1 where id = 1");
                                 },
                                 {.serializeOn = "counters", .budget = std::chrono::seconds(2)});
            ADD_FAILURE() << "saved";
        } catch (const Error& e) {
            EXPECT_EQ(e.nativeError(), test.error) << e.what();
            EXPECT_FALSE(e.outcomeUnknown());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(timeOuts(), before);
        other.close();
        EXPECT_EQ(c.queryText("select group_concat(id) from counters"), "1");
    }
}

// A transaction that holds its table keeps no lock per row; another session reads the table as
// committed and waits to write it. The table is free again once the transaction ended, committed or
// rolled back (releasing it never commits a transaction that failed).
TEST_F(TransactionRetry, HeldTablesTakeNoRowLockAndAreFreeAfterTheTransaction) {
    Connection other = db->connect();
    other.exec("set session innodb_lock_wait_timeout = 1");
    RetryPolicy holding;
    holding.heldTables = {"counters"};
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "rolled back" : "committed");
        const std::string before = c.queryText("select n from counters where id = 1");
        try {
            withTransactionRetry(
                c,
                [&](int) {
                    c.exec("update counters set n = n + 1 where id = 1");
                    EXPECT_EQ(rowsLocked(c, c.queryText("select connection_id()")), "0");
                    EXPECT_EQ(other.queryText("select n from counters where id = 1"), before);
                    try {
                        other.exec("insert into counters values (2, 0)");
                        ADD_FAILURE() << "the table was not held";
                    } catch (const Error& e) {
                        EXPECT_EQ(e.nativeError(), kLockWaitTimeout) << e.what();
                    }
                    if (fails)
                        throw std::runtime_error("refused");
                },
                holding);
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(other.queryText("select n from counters where id = 1"),
                  fails ? before : std::to_string(std::stoi(before) + 1));
        EXPECT_NO_THROW(other.exec("update counters set n = n where id = 1"));
    }
}

// An account without the LOCK TABLES right saves as before, with a lock per row.
TEST_F(TransactionRetry, HeldTablesAreLeftToRowLocksForAnAccountWithoutTheRight) {
    const std::string user = "zv_nolock_" + db->name();
    c.exec("create or replace user '" + user + "'@'%' identified by 'nolock'");
    c.exec("grant select, insert, update, delete on `" + db->name() + "`.* to '" + user + "'@'%'");
    auto attributes = db->server().attributes(db->name());
    for (auto& [key, value] : attributes)
        if (key == "UID" || key == "PWD")
            value = key == "UID" ? user : "nolock";
    Connection clerk(connectionString(attributes));
    const std::string session = clerk.queryText("select connection_id()");
    RetryPolicy holding;
    holding.heldTables = {"counters"};
    withTransactionRetry(
        clerk,
        [&](int) {
            clerk.exec("update counters set n = n + 1 where id = 1");
            const std::string locked = rowsLocked(c, session);
            EXPECT_TRUE(!locked.empty() && locked != "0") << locked;
        },
        holding);
    EXPECT_EQ(c.queryText("select n from counters where id = 1"), "1");
    c.exec("drop user '" + user + "'@'%'");
}

// A save's statement that starts late (after a box) waits for another session's row lock only for what
// is left of the budget: the server ends the wait before the answer's deadline, nothing is cut.
TEST_F(TransactionRetry, AStatementStartedLateWaitsForALockOnlyWhatIsLeft) {
    Connection other = db->connect();
    other.begin();
    other.exec("update counters set n = 100 where id = 1");
    RetryPolicy policy;
    policy.budget = std::chrono::seconds(7);
    const auto opened = c.timesOpened();
    const auto start = std::chrono::steady_clock::now();
    try {
        withTransactionRetry(
            c,
            [&](int attempt) {
                c.exec("insert into counters values (?, 0)", {100 + attempt});
                std::this_thread::sleep_for(std::chrono::seconds(6)); // past the answer's margin
                c.exec("update counters set n = n + 1 where id = 1");
            },
            policy);
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.nativeError(), kLockWaitTimeout) << e.what();
        EXPECT_FALSE(e.connectionLost());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7) + kAnswerMargin);
    EXPECT_EQ(c.timesOpened(), opened);
    other.rollback();
    // Nothing of the save is left holding a lock.
    other.exec("set session innodb_lock_wait_timeout = 1");
    other.exec("insert into counters values (101, 0)");
    EXPECT_EQ(c.queryText("select group_concat(id order by id) from counters"), "1,101");
}

// A statement on its own runs again after its lock wait times out; inside a transaction the error
// goes to the transaction's owner.
TEST_F(TransactionRetry, ALoneStatementRunsAgainAfterALockWaitTimeOut) {
    Connection other = db->connect();
    other.begin();
    other.exec("update counters set n = 100 where id = 1");
    c.exec("set session innodb_lock_wait_timeout = 1");
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // past the server's end of a wait
        other.commit();
    });
    EXPECT_EQ(execAlone(c, "update counters set n = n + 1 where id = ?", {1}), 1);
    commitLater.join();
    EXPECT_EQ(c.queryText("select n from counters where id = 1"), "101");

    other.begin();
    other.exec("update counters set n = 0 where id = 1");
    c.begin();
    try {
        execAlone(c, "update counters set n = n + 1 where id = ?", {1});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.nativeError(), kLockWaitTimeout);
    }
    c.rollback();
    other.rollback();
}

// The check sees neither the other terminal's uncommitted row nor waits for it; the insert does, and
// its duplicate key counts as the row being there.
TEST_F(TransactionRetry, InsertUnlessPresentInsertsOnceAcrossTerminals) {
    constexpr char kExists[] = "select id from counters where id = ?";
    constexpr char kInsert[] = "insert into counters values (?, 0)";
    EXPECT_TRUE(insertUnlessPresent(c, kExists, kInsert, {2}));
    EXPECT_FALSE(insertUnlessPresent(c, kExists, kInsert, {2}));

    Connection other = db->connect();
    other.begin();
    other.exec(kInsert, {3});
    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.commit();
    });
    EXPECT_FALSE(insertUnlessPresent(c, kExists, kInsert, {3}));
    commitLater.join();
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.queryText("select group_concat(id order by id) from counters"), "1,2,3");
}

} // namespace
} // namespace zv::odbc
