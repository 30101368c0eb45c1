// A connection that the server dropped: stopped and started again, or still down.
#include "odbc/data_source.h"
#include "odbc/prepared_statement.h"
#include "odbc/testing/private_server.h"
#include "odbc/testing/test_database.h"
#include "odbc/transaction_retry.h"

#include <gtest/gtest.h>

namespace zv::odbc {
namespace {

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
    std::string saved() { return admin.queryText("select group_concat(id order by id) from saved"); }

    static inline testing::PrivateServer* server = nullptr;
    static inline testing::TestDatabase* db = nullptr;
    Connection admin = db->connect();
};

// One restart for the statements on their own and the transaction that was open.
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

TEST_F(Reconnect, WhileTheServerIsDownStatementsFailAsLostAndWorkOnceItIsBack) {
    Connection tcp = db->connect();
    Connection socket = overSocket();
    server->stop();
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

} // namespace
} // namespace zv::odbc
