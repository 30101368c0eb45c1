// A connection that the server dropped: stopped and started again, or still down; or that a cut lost
// while the server kept its session.
#include "odbc/data_source.h"
#include "odbc/prepared_statement.h"
#include "odbc/testing/dropping_proxy.h"
#include "odbc/testing/private_network.h"
#include "odbc/testing/private_server.h"
#include "odbc/testing/test_database.h"
#include "odbc/transaction_retry.h"
#include "testing/wait_scale.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace zv::odbc {
namespace {

// The system's data sources of this program, made before its first connection.
const testing::TempSystemOdbcIni systemDataSources;

// Runs `work` on a thread of its own in a network of its own, which it may silence; the reason it
// could not, or "".
std::string onPrivateNetwork(const std::function<void(testing::PrivateNetwork&)>& work) {
    std::string unavailable;
    std::thread own([&] {
        std::optional<testing::PrivateNetwork> network;
        try {
            network.emplace();
        } catch (const std::exception& e) {
            unavailable = e.what();
            return;
        }
        work(*network);
    });
    own.join();
    return unavailable;
}

class Reconnect : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new testing::PrivateServer;
        db = new testing::TestDatabase;
        db->connect().exec("create table saved (id int primary key, origin varchar(20))");
    }
    static void TearDownTestSuite() {
        delete db;
        delete server;
    }
    void SetUp() override { admin.exec("delete from saved"); }

    // Over the server's unix socket, as the depot program reaches its own computer's server.
    static Connection overSocket() {
        auto attributes = db->server().attributes(db->name());
        std::erase_if(attributes, [](const auto& a) { return a.first == "SERVER" || a.first == "PORT"; });
        attributes.emplace_back("SERVER", "localhost");
        attributes.emplace_back("SOCKET", db->server().socket.string());
        return Connection(connectionString(attributes));
    }
    // Through the proxy, each command the save's own: the connection is not checked before them.
    // `readTimeout`: the driver's own wait for an answer, in seconds.
    static Connection throughProxy(const testing::DroppingProxy& proxy, std::optional<int> readTimeout = {},
                                   int loginTimeout = 15) {
        auto attributes = db->server().attributes(db->name());
        std::erase_if(attributes, [](const auto& a) { return a.first == "PORT"; });
        attributes.emplace_back("PORT", std::to_string(proxy.port()));
        return opened(attributes, readTimeout, loginTimeout);
    }
    // The same by the data source "food" that only the system's odbc.ini holds, as an administrator
    // sets it up for every user of the computer. Under a TempOdbcIni: the user's holds none.
    static Connection throughProxyBySystemDataSource(const testing::DroppingProxy& proxy, int readTimeout) {
        systemDataSources.writeDataSource("food", {{"Driver", mariaDbDriver()},
                                                   {"SERVER", "127.0.0.1"},
                                                   {"PORT", std::to_string(proxy.port())},
                                                   {"DATABASE", db->name()}});
        return opened({{"DSN", "food"}, {"UID", "root"}, {"PWD", ""}}, readTimeout, 15);
    }
    static Connection opened(std::vector<std::pair<std::string, std::string>> attributes,
                             std::optional<int> readTimeout, int loginTimeout) {
        if (readTimeout)
            attributes.emplace_back("READ_TIMEOUT", std::to_string(*readTimeout));
        Connection c;
        c.open(connectionString(attributes), loginTimeout);
        c.setIdleCheck(kNoCheck);
        return c;
    }
    std::string saved() { return admin.queryText("select group_concat(id order by id) from saved"); }

    // Until each connection's last answer is older than its pause, so that its next statement checks it.
    static void waitPastIdleCheck(std::initializer_list<Connection*> connections) {
        for (Connection* c : connections)
            while (!c->checksBeforeNextUse())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The next statements meet a drop themselves: the connection is not checked before them.
    static constexpr std::chrono::hours kNoCheck{24};

    static inline testing::PrivateServer* server = nullptr;
    static inline testing::TestDatabase* db = nullptr;
    Connection admin = db->connect();
};

// One restart for the statements on their own, used after the pause, and the transaction that was open.
TEST_F(Reconnect, AfterARestartStatementsRunOnceAgainButNothingOfAnOpenTransactionRunsOutsideIt) {
    Connection tcp = db->connect();
    Connection socket = overSocket();
    PreparedStatement preparedInsert(tcp, "insert into saved values (?, 'prepared')");
    PreparedStatement preparedCount(socket, "select count(*) from saved where id < ?");
    const std::string tcpSession = tcp.queryText("select connection_id()");
    Connection inTransaction = db->connect();
    inTransaction.begin();
    inTransaction.exec("insert into saved values (100, 'in transaction')");

    server->restart();
    admin = db->connect();
    waitPastIdleCheck({&tcp, &socket});

    EXPECT_EQ(tcp.exec("insert into saved values (1, 'tcp')"), 1);
    EXPECT_EQ(socket.exec("insert into saved values (2, 'socket')"), 1);
    EXPECT_EQ(preparedInsert.exec({Value(3)}), 1);
    EXPECT_EQ(preparedCount.query({Value(10)}).rows.at(0).at(0).toText(), "3");
    EXPECT_NE(tcp.queryText("select connection_id()"), tcpSession);

    for (int id : {101, 102}) {
        try {
            inTransaction.exec("insert into saved values (?, 'after the drop')", {Value(id)});
            ADD_FAILURE() << "ran " << id << " outside the transaction";
        } catch (const Error& e) {
            EXPECT_TRUE(e.connectionLost()) << e.what();
            EXPECT_FALSE(e.outcomeUnknown()) << "the server rolled the transaction back";
        }
    }
    EXPECT_THROW(inTransaction.commit(), Error);
    EXPECT_FALSE(inTransaction.inTransaction());
    EXPECT_EQ(saved(), "1,2,3");
    inTransaction.exec("insert into saved values (4, 'afterwards')");
    EXPECT_EQ(saved(), "1,2,3,4");
}

TEST_F(Reconnect, ATransactionCutByARestartRunsAgainWholeUnderTheRetryRule) {
    Connection c = db->connect();
    int attempts = 0;
    withTransactionRetry(c, [&](int attempt) {
        attempts = attempt;
        c.exec("insert into saved values (?, 'first half')", {Value(10 * attempt)});
        if (attempt == 1)
            server->restart();
        c.exec("insert into saved values (?, 'second half')", {Value(10 * attempt + 1)});
    });
    admin = db->connect();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(saved(), "20,21");
}

// A restart within the pause: the statement meets the drop. Over TCP an insert goes out before the
// client finds the connection broken, so it may have run and is not run again; over the socket it
// cannot be sent, so it runs again. A query runs again either way.
TEST_F(Reconnect, ADropWithinThePauseFailsALoneInsertAsMayHaveRunAndRunsAQueryAgain) {
    struct Case {
        const char* name;
        Connection connection;
        const char* sql;
        bool mayHaveRun;
    };
    const char* insert = "insert into saved values (1, 'within the pause')";
    const char* query = "select count(*) from saved";
    Case cases[] = {{"insert over tcp", db->connect(), insert, true},
                    {"query over tcp", db->connect(), query, false},
                    {"insert over the socket", overSocket(), insert, false},
                    {"query over the socket", overSocket(), query, false}};
    for (Case& c : cases)
        c.connection.setIdleCheck(kNoCheck);

    server->restart();
    admin = db->connect();

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = saved();
        try {
            if (c.sql == query)
                c.connection.query(c.sql);
            else
                c.connection.exec(c.sql);
            EXPECT_FALSE(c.mayHaveRun) << "run again";
        } catch (const Error& e) {
            EXPECT_TRUE(c.mayHaveRun) << e.what();
            EXPECT_TRUE(e.connectionLost()) << e.what();
            EXPECT_TRUE(e.outcomeUnknown()) << e.what();
            EXPECT_EQ(saved(), before) << "run again";
        }
    }
    EXPECT_EQ(saved(), "1");
    EXPECT_EQ(cases[0].connection.queryText(query), "1"); // opened anew
}

// After the pause each connection is checked, so the statement is never sent on a dropped one.
TEST_F(Reconnect, WhileTheServerIsDownStatementsFailAsLostAndWorkOnceItIsBack) {
    Connection tcp = db->connect();
    Connection socket = overSocket();
    server->stop();
    waitPastIdleCheck({&tcp, &socket});
    for (Connection* c : {&tcp, &socket}) {
        for (int tries = 0; tries < 2; ++tries) {
            try {
                c->exec("insert into saved values (1, 'while down')");
                ADD_FAILURE() << "ran while the server was down";
            } catch (const Error& e) {
                EXPECT_TRUE(e.connectionLost()) << e.sqlState() << " " << e.nativeError() << " " << e.what();
                EXPECT_FALSE(e.outcomeUnknown()) << e.what();
            }
        }
    }
    server->start();
    admin = db->connect();
    EXPECT_EQ(tcp.exec("insert into saved values (1, 'tcp')"), 1);
    EXPECT_EQ(socket.queryText("select count(*) from saved"), "1");
}

// A save whose connection drops at one command of its transaction (its named lock taken first):
// before the commit nothing ran, so it runs again once and stores once; at the commit it may have run.
struct DropCase {
    const char* name;
    // 1 and 2 prepare and run the named lock's query, 3 begins, 4 and 5 bound its statements in time,
    // 6 inserts, 7 ends the bound, 8 commits
    int command;
    testing::DroppingProxy::Drop when;
    int attempts;
    bool mayHaveRun;
    const char* stored; // what the table holds afterwards
};

void PrintTo(const DropCase& drop, std::ostream* out) {
    *out << drop.name;
}

class DroppedSave : public Reconnect, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedSave, RunsAgainOnceUnlessItMayHaveRun) {
    const DropCase& drop = GetParam();
    testing::DroppingProxy proxy(db->server().port);
    Connection c = throughProxy(proxy);

    int attempts = 0;
    proxy.arm(drop.command, drop.when);
    try {
        withTransactionRetry(c,
                             [&](int attempt) {
                                 attempts = attempt;
                                 c.exec("insert into saved values (1, 'saved')");
                             },
                             {.serializeOn = "saved"});
        EXPECT_FALSE(drop.mayHaveRun) << "told as stored";
    } catch (const Error& e) {
        EXPECT_TRUE(drop.mayHaveRun) << e.nativeError() << " " << e.what();
        EXPECT_TRUE(e.outcomeUnknown()) << e.what();
    }
    EXPECT_TRUE(proxy.fired());
    EXPECT_EQ(attempts, drop.attempts);
    EXPECT_EQ(saved(), drop.stored);
}

using Drop = testing::DroppingProxy::Drop;
INSTANTIATE_TEST_SUITE_P(Commands, DroppedSave,
                         ::testing::Values(DropCase{"BeginNotSent", 3, Drop::Before, 2, false, "1"},
                                           DropCase{"BeginUnanswered", 3, Drop::After, 2, false, "1"},
                                           DropCase{"FirstStatementNotSent", 6, Drop::Before, 2, false, "1"},
                                           DropCase{"FirstStatementUnanswered", 6, Drop::After, 2, false,
                                                    "1"},
                                           DropCase{"CommitNotSent", 8, Drop::Before, 1, true, ""},
                                           DropCase{"CommitUnanswered", 8, Drop::After, 1, true, "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every COMMIT dropped at random: each save's outcome is unknown, and each drop is counted one way or
// the other; a statement on its own commits on the server and is never dropped so.
TEST_F(Reconnect, CommitsDroppedAtRandomAreCountedByHowTheyWereDropped) {
    testing::DroppingProxy proxy(db->server().port);
    Connection c = throughProxy(proxy);
    proxy.dropCommitsAtRandom(1);
    for (int id = 1; id <= 10; ++id) {
        try {
            withTransactionRetry(c, [&](int) { c.exec("insert into saved values (?, 'saved')", {id}); });
            ADD_FAILURE() << "told as stored";
        } catch (const Error& e) {
            EXPECT_TRUE(e.outcomeUnknown()) << e.what();
        }
    }
    EXPECT_EQ(proxy.randomDropsPassed() + proxy.randomDropsAfter(), 10);
    c.exec("insert into saved values (11, 'alone')");
    EXPECT_EQ(proxy.randomDropsPassed() + proxy.randomDropsAfter(), 10);
}

// While shut, every new connection is refused and counted; the proxy open, they go through again.
TEST_F(Reconnect, AShutProxyRefusesNewConnectionsAndCountsThem) {
    testing::DroppingProxy proxy(db->server().port);
    proxy.shut();
    EXPECT_THROW(throughProxy(proxy), Error);
    EXPECT_GE(proxy.refusedConnections(), 1);
    proxy.open();
    const int refused = proxy.refusedConnections();
    EXPECT_EQ(throughProxy(proxy).queryText("select 1"), "1");
    EXPECT_EQ(proxy.refusedConnections(), refused);
}

// An answer of 256 packets ends on the sequence number 0, as one of 512 does: the next answer is
// counted all the same, so the one dropped is the armed command's own.
TEST_F(Reconnect, TheProxyCountsTheAnswerAfterOneOfManyPacketsAsItsOwn) {
    testing::DroppingProxy proxy(db->server().port);
    Connection c = throughProxy(proxy);
    const std::string rows = "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                             "select i from n";
    for (int count = 1; count <= 520; ++count) {
        SCOPED_TRACE(count);
        ASSERT_EQ(c.query(rows, {count}).rows.size(), static_cast<std::size_t>(count));
        proxy.armAt("do 'after'", Drop::After);
        EXPECT_THROW(c.exec("do 'after'"), Error);
        ASSERT_TRUE(proxy.fired());
    }
}

// Sessions the server keeps after a cut it did not notice.
class LostSession : public Reconnect {
protected:
    LostSession() { proxy.leaveServerSessions(true); }
    ~LostSession() override {
        Connection::setLiveness(liveness);
        Connection::setSessionMarks({});
    }

    // Lock names within this program's database: test programs share the server.
    static std::string lockHolder(Connection& c, const std::string& lock) {
        return c.queryText("select coalesce(is_used_lock(concat(database(),'/',?)),'')", {lock});
    }
    bool sessionAlive(const std::string& id) {
        return admin.queryText("select count(*) from information_schema.processlist where id=?", {id}) == "1";
    }
    // Until `condition` holds, at most 30 s.
    static bool waitFor(const std::function<bool()>& condition) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }
    static std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
    }

    const SessionLiveness liveness = Connection::liveness();
    testing::DroppingProxy proxy{db->server().port};
};

// The lost session holds a lock (taken by the statement whose answer was lost, or before): the next
// statement ends it first, so the lock is free at once and none of its rows wait. Each case has a lock
// of its own: the one taken at the end of a case is let go only once the server has ended its session,
// which it does after the closing connection has gone.
TEST_F(LostSession, TheNextUseEndsTheSessionLostWithWhatItHeld) {
    struct Case {
        const char* name;
        const char* lock;
        bool answerLost; // of the statement taking the lock, else of a later one not sent
    };
    for (const Case& test : {Case{"lock taken, its answer lost", "lost/held", true},
                             Case{"a later statement not sent", "lost/held before", false}}) {
        SCOPED_TRACE(test.name);
        const std::string take = std::string("select get_lock(concat(database(),'/") + test.lock + "'), 0)";
        Connection c = throughProxy(proxy);
        std::string lost;
        {
            SessionScope sameSession(c);
            lost = c.queryText("select connection_id()");
            if (test.answerLost) {
                // Sent prepared, then run: the answer lost is the run's, once the lock is taken.
                proxy.armAfter(take, 1, Drop::After);
                EXPECT_THROW(c.queryText(take), Error);
            } else {
                ASSERT_EQ(c.queryText(take), "1");
                proxy.armAt("select 'later'", Drop::Before);
                EXPECT_THROW(c.queryText("select 'later'"), Error);
            }
            EXPECT_TRUE(proxy.fired());
        }
        ASSERT_EQ(lockHolder(admin, test.lock), lost) << "the server kept the session";

        EXPECT_EQ(c.queryText(take), "1");
        EXPECT_FALSE(sessionAlive(lost));
        EXPECT_TRUE(c.lostSessions().empty());
    }
}

// The lost session still waits for a lock another session holds: it has taken nothing by it, so the next
// use ends it at once instead of waiting for its lock.
TEST_F(LostSession, ALostSessionWaitingForALockIsEndedAtOnce) {
    Connection c = throughProxy(proxy);
    const std::string lost = c.queryText("select connection_id()");
    admin.queryText("select get_lock(concat(database(),'/lost/busy'), 0)");
    proxy.armAfter("select get_lock(concat(database(),'/lost/busy'), 60)", 1, Drop::Passed); // prepared, run
    {
        SessionScope sameSession(c); // not run again
        EXPECT_THROW(c.queryText("select get_lock(concat(database(),'/lost/busy'), 60)"), Error);
    }
    const auto waits = [&] {
        return admin.queryText("select count(*) from information_schema.processlist where id=? and "
                               "state='User lock'",
                               {lost}) == "1";
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!waits() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(waits());

    EXPECT_EQ(c.queryText("select 'next'"), "next");
    EXPECT_TRUE(c.lostSessions().empty());
    EXPECT_FALSE(sessionAlive(lost));
    admin.queryText("select release_lock(concat(database(),'/lost/busy'))");
}

// A session whose program vanished (cut, never used again) is ended by the server once idle for the
// set time; a connection of a live program, idle longer, is kept.
TEST_F(LostSession, TheServerEndsAVanishedProgramsSessionAndKeepsALiveOneAwake) {
    Connection::setLiveness(
        {.serverIdleEnd = std::chrono::seconds(2), .keepAwake = std::chrono::milliseconds(200)});
    Connection live = db->connect();
    const std::string liveSession = live.queryText("select connection_id()");
    Connection vanished = throughProxy(proxy);
    const std::string vanishedSession = vanished.queryText("select connection_id()");
    vanished.queryText("select get_lock(concat(database(),'/vanished/held'), 0)");
    proxy.cut();

    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (sessionAlive(vanishedSession) && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(sessionAlive(vanishedSession));
    EXPECT_EQ(lockHolder(admin, "vanished/held"), "");
    EXPECT_TRUE(sessionAlive(liveSession));
    EXPECT_EQ(live.queryText("select connection_id()"), liveSession);
}

// The lost session still runs its statement (it waits for a row another terminal holds): later
// statements go on without waiting for it; finding out the save it ran waits for it, once, and lets its
// statement finish before the session ends.
TEST_F(LostSession, StatementsGoOnWhileALostSessionStillRunsAndFindingOutItsSaveWaitsForIt) {
    admin.exec("insert into saved values (1, 'before')");
    Connection otherTerminal = db->connect();
    otherTerminal.begin();
    otherTerminal.exec("update saved set origin='other' where id=1");
    Connection c = throughProxy(proxy);
    std::string lost;
    {
        SessionScope sameSession(c);
        lost = c.queryText("select connection_id()");
        markSession(c, "running/save");
        proxy.armAt("update saved set origin='lost'", Drop::Passed);
        EXPECT_THROW(c.exec("update saved set origin='lost' where id=1"), Error);
    }
    ASSERT_TRUE(waitFor([&] {
        return admin.queryText("select count(*) from information_schema.processlist where id=? and "
                               "command='Query'",
                               {lost}) == "1";
    }));

    const auto start = std::chrono::steady_clock::now();
    for (int statement = 1; statement <= 5; ++statement)
        EXPECT_EQ(c.queryText("select ?", {statement}), std::to_string(statement));
    EXPECT_LT(since(start), scaledWait(std::chrono::milliseconds(2500)));
    EXPECT_EQ(c.lostSessions().size(), 1u);

    std::thread commitLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        otherTerminal.commit();
    });
    awaitSessionEnd(c, "running/save");
    commitLater.join();
    EXPECT_FALSE(sessionAlive(lost));
    EXPECT_EQ(admin.queryText("select origin from saved where id=1"), "lost") << "ended mid-statement";
}

// A save whose link goes silent at its COMMIT is answered as an unknown outcome within its budget and
// the margin, and the server ends its session within the budget, so that another terminal waiting for
// the save lock gets it in time. Carried on (its session ended, what it stored looked for), it is
// stored once. So also where the connection names a data source of the system's.
TEST_F(LostSession, ASaveOverALinkGoneSilentIsAnsweredWithinItsBudgetAndStoredOnce) {
    struct Case {
        const char* name;
        Drop when;
        bool systemDataSource = false;
    };
    constexpr auto budget = std::chrono::seconds(2);
    const RetryPolicy policy{.serializeOn = "saved", .budget = budget};
    const testing::TempOdbcIni userDataSources;
    for (const Case& test : {Case{"COMMIT not passed on", Drop::Silent},
                             Case{"COMMIT passed on, its answer not", Drop::SilentPassed},
                             Case{"the whole link stalled, back afterwards", Drop::Stall},
                             Case{"COMMIT not passed on, by the system's data source", Drop::Silent, true}}) {
        SCOPED_TRACE(test.name);
        admin.exec("delete from saved");
        const std::string mark = std::string("silent/") + test.name;
        Connection c =
            test.systemDataSource ? throughProxyBySystemDataSource(proxy, 30) : throughProxy(proxy, 30);
        proxy.armAt("commit", test.when);
        bool otherStored = false;
        std::thread otherTerminal([&] {
            if (!waitFor([&] { return proxy.fired(); }))
                return;
            Connection other = db->connect();
            try {
                withTransactionRetry(
                    other, [&](int) { other.exec("insert into saved values (2, 'other')"); }, policy);
                otherStored = true;
            } catch (const Error& e) {
                ADD_FAILURE() << "the other terminal: " << e.what();
            }
        });

        const auto start = std::chrono::steady_clock::now();
        try {
            withTransactionRetry(
                c,
                [&](int) {
                    markSession(c, mark);
                    c.exec("insert into saved values (1, 'silent')");
                },
                policy);
            ADD_FAILURE() << "told as stored";
        } catch (const Error& e) {
            EXPECT_TRUE(e.outcomeUnknown()) << e.what();
        }
        EXPECT_LT(since(start), budget + kAnswerMargin + scaledWait(std::chrono::seconds(2)));
        otherTerminal.join();
        EXPECT_TRUE(otherStored);

        proxy.resume();
        awaitSessionEnd(c, mark);
        if (admin.queryText("select count(*) from saved where id=1") == "0")
            withTransactionRetry(
                c, [&](int) { c.exec("insert into saved values (1, 'again')"); }, policy);
        EXPECT_EQ(saved(), "1,2");
    }
}

// Long work over a link whose peer acknowledges nothing any more (the kernel drops every packet, as over
// a pulled cable, just as the statement goes on to the server) fails as a lost connection within the
// bound: a restore's statement as one the server rolled back, its COMMIT as an unknown outcome; so does
// a report's query. The openings again that follow wait for the silent address only briefly, not the
// login time-out. A slow server is waited for past the bound: its kernel answers the link's probes.
TEST_F(LostSession, LongWorkOverALinkGoneSilentEndsWithinTheBoundAndASlowServerIsWaitedFor) {
    constexpr auto bound = std::chrono::seconds(2);
    constexpr int loginTimeout = 30;
    SessionLiveness quick = liveness;
    quick.silentLinkEnd = bound;
    quick.reopenAfterSilence = std::chrono::seconds(1);
    Connection::setLiveness(quick);
    RetryPolicy longWork;
    longWork.longWork = true;
    const auto restore = [&](int sleepSeconds) {
        return [=](Connection& c) {
            withTransactionRetry(
                c,
                [&](int) {
                    c.exec("insert into saved values (1, 'restored')");
                    c.exec("do sleep(?)", {sleepSeconds});
                },
                longWork);
        };
    };
    struct Case {
        const char* name;
        const char* silencedAt; // none: the link stays, the server is slow
        std::function<void(Connection&)> work;
        bool outcomeUnknown = false;
    };
    const int slow = 3 * static_cast<int>(bound.count());
    for (const Case& test : {Case{"a restore's statement", "insert into saved", restore(0)},
                             Case{"a restore's COMMIT", "commit", restore(0), true},
                             Case{"a report's query", "select count(*)",
                                  [](Connection& c) {
                                      c.query("select count(*) from saved");
                                  }},
                             Case{"a slow server", nullptr, restore(slow)}}) {
        SCOPED_TRACE(test.name);
        admin.exec("delete from saved");
        const std::string unavailable = onPrivateNetwork([&](testing::PrivateNetwork& network) {
            SCOPED_TRACE(test.name);
            testing::DroppingProxy link(db->server().socket);
            Connection c = throughProxy(link, 30, loginTimeout);
            if (test.silencedAt != nullptr)
                link.armAt(test.silencedAt, Drop::SilentPassed, [&] { network.silence(); });
            const auto start = std::chrono::steady_clock::now();
            try {
                test.work(c);
                EXPECT_EQ(test.silencedAt, nullptr) << "answered over a silent link";
                // Past the bound; the server's sleep keeps its own clock, not ours to the millisecond.
                EXPECT_GT(since(start), 2 * bound);
            } catch (const Error& e) {
                EXPECT_NE(test.silencedAt, nullptr) << e.what();
                EXPECT_TRUE(e.connectionLost()) << e.what();
                EXPECT_EQ(e.outcomeUnknown(), test.outcomeUnknown) << e.what();
                // Then opened again once, for nothing: the link is still silent; so is the next use's.
                EXPECT_THROW(c.queryText("select 1"), Error);
                EXPECT_LT(since(start),
                          bound + 2 * quick.reopenAfterSilence + scaledWait(std::chrono::seconds(3)));
            }
        });
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
    }
}

// The brief openings after a link ended for silence last only a while: once past, a server slow to
// answer (its greeting held past the brief wait) is waited for the login time-out again, and reached.
TEST_F(LostSession, ASlowServerIsReachedOnceTheBriefOpeningsAfterASilentLinkHavePassed) {
    SessionLiveness quick = liveness;
    quick.silentLinkEnd = std::chrono::seconds(2);
    quick.reopenAfterSilence = std::chrono::seconds(1);
    quick.reopenBrieflyFor = std::chrono::seconds(1);
    Connection::setLiveness(quick);
    const std::string unavailable = onPrivateNetwork([&](testing::PrivateNetwork& network) {
        testing::DroppingProxy link(db->server().socket);
        Connection c = throughProxy(link, 30, 30);
        link.armAt("select count(*)", Drop::SilentPassed, [&] { network.silence(); });
        EXPECT_THROW(c.query("select count(*) from saved"), Error);
        network.restore();
        // At least that long after the link ended, whatever the load.
        std::this_thread::sleep_for(quick.reopenBrieflyFor);
        link.stall();
        const int before = link.acceptedConnections();
        std::thread slowServer([&] {
            if (waitFor([&] { return link.acceptedConnections() > before; }))
                std::this_thread::sleep_for(2 * quick.reopenAfterSilence);
            link.resume();
        });
        try {
            EXPECT_EQ(c.queryText("select 1"), "1");
        } catch (const Error& e) {
            ADD_FAILURE() << "not reached: " << e.what();
        }
        slowServer.join();
    });
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
}

// A keep-awake ping under way on a link gone silent: closing the connection cuts it at once, and the
// owner's next statement waits for it at most the ping's wait.
TEST_F(LostSession, APingOnASilentLinkHoldsUpNeitherTheClosingNorTheNextStatement) {
    constexpr auto pingWait = std::chrono::seconds(1);
    constexpr int loginTimeout = 2;
    Connection::setLiveness({.serverIdleEnd = std::chrono::seconds(60),
                             .keepAwake = std::chrono::milliseconds(100),
                             .pingWait = pingWait});
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "closing" : "next statement");
        testing::DroppingProxy link(db->server().port);
        Connection c = throughProxy(link, 30, loginTimeout);
        link.stall();
        ASSERT_TRUE(waitFor([&] { return link.holdsClientBytes(); })) << "no ping";
        const auto start = std::chrono::steady_clock::now();
        if (closing)
            c.close();
        else
            EXPECT_THROW(c.queryText("select 1"), Error); // the link still silent: opening again fails
        // The next statement waits for the ping, then for the opening again to fail.
        const auto waits = closing ? std::chrono::seconds(0) : pingWait + std::chrono::seconds(loginTimeout);
        EXPECT_LT(since(start), waits + scaledWait(std::chrono::seconds(2)));
        link.resume();
    }
}

// A mark that another session holds is never taken for a new session's: the opening fails, and the
// session holding it is left alone.
TEST_F(LostSession, AMarkHeldByAnotherSessionIsNeverTakenForANewSession) {
    Connection::setSessionMarks([] { return std::string("drawn twice"); });
    Connection holder = db->connect(); // holds the mark itself
    const std::string holderSession = holder.queryText("select connection_id()");
    try {
        Connection c = throughProxy(proxy);
        ADD_FAILURE() << "opened with a mark it does not hold";
        proxy.cut();
        c.queryText("select 1");
    } catch (const Error&) {
    }
    EXPECT_TRUE(sessionAlive(holderSession));
}

} // namespace
} // namespace zv::odbc
