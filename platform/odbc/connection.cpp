#include "odbc/connection.h"

#include "odbc/diagnostics.h"
#include "odbc/error.h"
#include "odbc/statement.h"
#include "odbc/wide.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdexcept>

namespace zv::odbc {

using detail::check;

namespace {

// Text values cross as UTF-8, so the driver must talk utf8mb4 whatever the data source says. A link
// that stops forwarding ends a statement after the time-outs (seconds) instead of never: the read
// time-out bounds the wait for the server's next packet, so it must outlast the longest silent query
// (a report over years of vouchers, a lock wait); a write only waits that long on a dead link. The
// login time-out alone does not bound the wait for the server's greeting: CONN_TIMEOUT does.
std::string withDefaults(std::string_view connectionString, int loginTimeoutSeconds) {
    std::string out(connectionString);
    std::string lower = out;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string login = "CONN_TIMEOUT=" + std::to_string(loginTimeoutSeconds) + ";";
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"charset=", "CHARSET=utf8mb4;"},
                                     {"conn_timeout=", login},
                                     {"read_timeout=", "READ_TIMEOUT=1800;"},
                                     {"write_timeout=", "WRITE_TIMEOUT=120;"}}) {
        if (lower.find(key) != std::string::npos)
            continue;
        if (!out.empty() && out.back() != ';')
            out += ';';
        out += value;
    }
    return out;
}

std::atomic<std::uint64_t> openingCount{0};

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isDead(SQLHDBC dbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

void disconnect(void* dbc) noexcept {
    SQLDisconnect(static_cast<SQLHDBC>(dbc));
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc));
}

Error notOpen() {
    return Error("the database connection is not open", "08003", 0);
}

} // namespace

Connection::~Connection() {
    close();
}

Connection::Connection(Connection&& other) noexcept {
    *this = std::move(other);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        connectionString_ = std::exchange(other.connectionString_, {});
        loginTimeoutSeconds_ = other.loginTimeoutSeconds_;
        dbc_ = std::exchange(other.dbc_, nullptr);
        retired_ = std::exchange(other.retired_, {});
        generation_ = other.generation_;
        lastAnswerMs_ = other.lastAnswerMs_;
        idleCheck_ = other.idleCheck_;
        inTransaction_ = std::exchange(other.inTransaction_, false);
        scopes_ = std::exchange(other.scopes_, 0);
        scopeLost_ = std::exchange(other.scopeLost_, false);
    }
    return *this;
}

std::uint64_t Connection::openings() {
    return openingCount.load();
}

void Connection::open(std::string_view connectionString, int loginTimeoutSeconds) {
    close();
    connectionString_ = withDefaults(connectionString, loginTimeoutSeconds);
    loginTimeoutSeconds_ = loginTimeoutSeconds;
    try {
        connect();
    } catch (...) {
        connectionString_.clear();
        throw;
    }
}

void Connection::connect() {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHENV env = detail::environment();
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds_)), 0);
    auto text = detail::toWide(connectionString_);
    SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    try {
        check(rc, SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    } catch (const Error& error) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        throw error.atOpening();
    }
    dbc_ = dbc;
    ++generation_;
    ++openingCount;
    lastAnswerMs_ = nowMs();
}

void Connection::retire() noexcept {
    if (dbc_ != nullptr)
        retired_.push_back(std::exchange(dbc_, nullptr));
}

void Connection::close() noexcept {
    if (dbc_ != nullptr && inTransaction_ && !scopeLost_)
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    retire();
    for (void* dbc : retired_)
        disconnect(dbc);
    retired_.clear();
    connectionString_.clear();
    inTransaction_ = false;
    scopeLost_ = false;
}

void* Connection::usableHandle() {
    if (inScope()) {
        if (scopeLost_ || dbc_ == nullptr)
            throw Error("the connection to the database was lost", "08S01", 0).changedNothing();
        return dbc_;
    }
    // A round trip to the server, so that a connection it dropped meanwhile is opened again before the
    // statement is sent.
    if (dbc_ != nullptr && checksBeforeNextUse() && isDead(static_cast<SQLHDBC>(dbc_)))
        retire();
    if (dbc_ == nullptr) {
        if (connectionString_.empty())
            throw notOpen();
        connect();
    }
    return dbc_;
}

bool Connection::checksBeforeNextUse() const {
    return nowMs() - lastAnswerMs_ >= idleCheck_.count();
}

void Connection::answered() {
    lastAnswerMs_ = nowMs();
}

void Connection::failed(const Error& error, int attempt, Rerun rerun) {
    if (!error.connectionLost()) {
        answered();
        throw error;
    }
    retire();
    if (inScope()) {
        scopeLost_ = true;
        // The server rolls an open transaction back when its connection goes.
        throw inTransaction_ ? error.changedNothing() : error;
    }
    if (attempt > 1 || rerun == Rerun::Never ||
        (rerun == Rerun::UnlessItMayHaveRun && error.outcomeUnknown()))
        throw error;
}

std::int64_t Connection::exec(std::string_view sql, const Params& params) {
    return run(
        [&](void* dbc) {
            detail::Statement statement(static_cast<SQLHDBC>(dbc));
            statement.execute(sql, params);
            return statement.rowCount();
        },
        Rerun::UnlessItMayHaveRun);
}

ResultSet Connection::query(std::string_view sql, const Params& params) {
    return run(
        [&](void* dbc) {
            detail::Statement statement(static_cast<SQLHDBC>(dbc));
            statement.execute(sql, params);
            return statement.readAll();
        },
        Rerun::Always);
}

std::optional<Value> Connection::queryValue(std::string_view sql, const Params& params) {
    ResultSet result = query(sql, params);
    if (result.rows.empty() || result.rows.front().empty())
        return std::nullopt;
    return result.rows.front().front();
}

std::string Connection::queryText(std::string_view sql, const Params& params) {
    auto value = queryValue(sql, params);
    return value ? value->toText() : std::string();
}

std::int64_t Connection::lastInsertId() {
    SessionScope sameSession(*this);
    return queryValue("select last_insert_id()")->toInteger().value_or(0);
}

void Connection::begin() {
    if (inTransaction_)
        throw std::logic_error("a transaction is already running on this connection");
    try {
        run(
            [](void* handle) {
                SQLHDBC dbc = static_cast<SQLHDBC>(handle);
                check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                        reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                      SQL_HANDLE_DBC, dbc, "begin transaction");
                return 0;
            },
            Rerun::Always);
    } catch (const Error& error) {
        // Switching autocommit off changes no data, whether the server got it or not.
        throw error.changedNothing();
    }
    inTransaction_ = true;
}

void Connection::endTransaction(bool commit) {
    if (!inTransaction_)
        throw std::logic_error("no transaction is running on this connection");
    if (scopeLost_ || dbc_ == nullptr) {
        // The server rolled it back when the connection went.
        inTransaction_ = false;
        scopeLost_ = scopes_ > 0;
        if (commit)
            throw Error("the connection to the database was lost", "08S01", 0).changedNothing();
        return;
    }
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    inTransaction_ = false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLRETURN restore =
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    // A connection lost here is opened again in autocommit; the server rolled back what it did not commit.
    auto dropped = [&](const Error& error) {
        if (!error.connectionLost())
            return false;
        retire();
        scopeLost_ = scopes_ > 0;
        return true;
    };
    try {
        check(rc, SQL_HANDLE_DBC, dbc, commit ? "commit" : "rollback");
    } catch (const Error& error) {
        if (!dropped(error))
            throw;
        if (commit)
            throw error.mayHaveRun();
        return;
    }
    try {
        check(restore, SQL_HANDLE_DBC, dbc, "autocommit");
        answered();
    } catch (const Error& error) {
        if (!dropped(error))
            throw;
    }
}

void Connection::commit() {
    endTransaction(true);
}
void Connection::rollback() {
    endTransaction(false);
}

SessionScope::SessionScope(Connection& connection) : connection_(connection) {
    ++connection_.scopes_;
}

SessionScope::~SessionScope() {
    if (--connection_.scopes_ == 0 && !connection_.inTransaction_)
        connection_.scopeLost_ = false;
}

Transaction::~Transaction() {
    if (done_ || !connection_.inTransaction())
        return;
    try {
        connection_.rollback();
    } catch (const std::exception&) {
        // The server rolls back on its own when the connection is gone.
    }
}

void Transaction::commit() {
    done_ = true;
    connection_.commit();
}

std::string connectionString(const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string out;
    for (const auto& [key, value] : attributes) {
        out += key + "={";
        for (char c : value) {
            out += c;
            if (c == '}')
                out += '}';
        }
        out += "};";
    }
    return out;
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "`";
    for (char c : name) {
        out += c;
        if (c == '`')
            out += '`';
    }
    return out + "`";
}

} // namespace zv::odbc
