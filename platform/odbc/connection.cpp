#include "odbc/connection.h"

#include "odbc/diagnostics.h"
#include "odbc/error.h"
#include "odbc/statement.h"
#include "odbc/wide.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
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

std::mutex livenessMutex;
SessionLiveness defaultLiveness;

constexpr const char* kMarkName = "concat(coalesce(database(),''),'/session/',?)";

// How long the next use waits for the lost sessions that still run a statement; they are tried again at
// the use after.
constexpr std::chrono::seconds kLostSessionWait{5};

std::string newMark() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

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

void Connection::setLiveness(SessionLiveness liveness) {
    std::lock_guard lock(livenessMutex);
    defaultLiveness = liveness;
}

SessionLiveness Connection::liveness() {
    std::lock_guard lock(livenessMutex);
    return defaultLiveness;
}

Connection::Connection(Connection&& other) noexcept {
    *this = std::move(other);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        other.stopKeepAwake();
        connectionString_ = std::exchange(other.connectionString_, {});
        loginTimeoutSeconds_ = other.loginTimeoutSeconds_;
        dbc_ = std::exchange(other.dbc_, nullptr);
        retired_ = std::exchange(other.retired_, {});
        generation_ = other.generation_;
        lastAnswerMs_ = other.lastAnswerMs_.load();
        idleCheck_ = other.idleCheck_;
        liveness_ = other.liveness_;
        mark_ = std::exchange(other.mark_, {});
        lostMarks_ = std::exchange(other.lostMarks_, {});
        inTransaction_ = std::exchange(other.inTransaction_, false);
        scopes_ = std::exchange(other.scopes_, 0);
        scopeLost_ = std::exchange(other.scopeLost_, false);
        if (isOpen())
            startKeepAwake();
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
    liveness_ = liveness();
    try {
        connect();
    } catch (...) {
        connectionString_.clear();
        throw;
    }
    startKeepAwake();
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
    try {
        setUpSession(dbc);
    } catch (const Error& error) {
        disconnect(dbc);
        if (!error.connectionLost())
            throw;
        // The session may have taken its mark before the answer was lost.
        lostMarks_.push_back(std::exchange(mark_, {}));
        throw error.atOpening();
    }
    dbc_ = dbc;
    ++generation_;
    ++openingCount;
    lastAnswerMs_ = nowMs();
}

// One round trip: the session's mark is taken before any statement of the program is sent, so a
// session lost later is known for certain by it, also after a server restart handed its id out again.
void Connection::setUpSession(void* dbc) {
    mark_ = newMark();
    detail::Statement statement(static_cast<SQLHDBC>(dbc));
    statement.execute(std::string("set @zv_session_mark=get_lock(") + kMarkName +
                          ",0), session wait_timeout=?",
                      {mark_, static_cast<std::int64_t>(liveness_.serverIdleEnd.count())});
}

void Connection::retire() noexcept {
    if (dbc_ != nullptr)
        retired_.push_back(std::exchange(dbc_, nullptr));
}

void Connection::lose() noexcept {
    if (dbc_ != nullptr && !mark_.empty())
        lostMarks_.push_back(std::exchange(mark_, {}));
    retire();
}

void Connection::close() noexcept {
    stopKeepAwake();
    if (dbc_ != nullptr && inTransaction_ && !scopeLost_)
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    retire();
    for (void* dbc : retired_)
        disconnect(dbc);
    retired_.clear();
    connectionString_.clear();
    mark_.clear();
    inTransaction_ = false;
    scopeLost_ = false;
}

void Connection::startKeepAwake() {
    keepAwakeStop_ = false;
    keepAwake_ = std::thread([this] { keepAwake(); });
}

void Connection::stopKeepAwake() noexcept {
    if (!keepAwake_.joinable())
        return;
    {
        std::lock_guard lock(handleMutex_);
        keepAwakeStop_ = true;
    }
    keepAwakeWake_.notify_all();
    keepAwake_.join();
}

// A ping when the connection has been unused for the keep-awake pause; one found dead is left to the
// owner's next statement, which opens it again.
void Connection::keepAwake() {
    std::unique_lock lock(handleMutex_);
    const std::int64_t pause = liveness_.keepAwake.count();
    while (!keepAwakeStop_) {
        std::int64_t idle = nowMs() - lastAnswerMs_;
        if (idle >= pause && dbc_ != nullptr) {
            if (!isDead(static_cast<SQLHDBC>(dbc_)))
                lastAnswerMs_ = nowMs();
            idle = 0;
        }
        keepAwakeWake_.wait_for(lock, std::chrono::milliseconds(std::max<std::int64_t>(pause - idle, 1)));
    }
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
        lose();
    if (dbc_ == nullptr) {
        if (connectionString_.empty())
            throw notOpen();
        connect();
    }
    if (!lostMarks_.empty() && !endingLost_)
        endLostSessions(kLostSessionWait);
    return dbc_;
}

void Connection::endLostSessions(std::chrono::milliseconds bound) {
    std::lock_guard inUse(handleMutex_);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    endingLost_ = true;
    std::vector<std::string> lost = std::exchange(lostMarks_, {});
    std::vector<std::string> running;
    const auto keep = [&] {
        endingLost_ = false;
        for (const auto* marks : {&lost, &running})
            lostMarks_.insert(lostMarks_.end(), marks->begin(), marks->end());
    };
    try {
        for (; !lost.empty(); lost.pop_back()) {
            // Past the deadline an idle one is still ended at once.
            const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           deadline - std::chrono::steady_clock::now()),
                                       std::chrono::milliseconds(0));
            if (!endSession(lost.back(), left))
                running.push_back(lost.back());
        }
    } catch (const Error& error) {
        keep();
        if (error.connectionLost())
            throw error.changedNothing();
        throw;
    }
    keep();
}

bool Connection::endSession(const std::string& mark, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Ended at once: a session idle, or waiting for a named lock (it has taken nothing by it yet).
    const std::string holder = std::string("select id, command='Sleep' or state='User lock' from "
                                           "information_schema.processlist where id<>connection_id() "
                                           "and id=is_used_lock(") +
                               kMarkName + ")";
    std::optional<Value> ending;
    for (;;) {
        const ResultSet held = query(holder, {mark});
        bool running = false;
        if (!held.rows.empty()) {
            ending = held.rows.front().at(0);
            running = held.rows.front().at(1).toText() != "1";
            if (!running) {
                try {
                    exec("kill connection ?", {*ending});
                } catch (const Error& error) {
                    if (error.connectionLost())
                        throw;
                    // Ended meanwhile, or not ours to end: waited for.
                }
            }
        } else if (!ending || queryText("select count(*) from information_schema.processlist where id=?",
                                        {*ending}) == "0") {
            return true; // gone, and with it every lock it held
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (running) {
            // The mark comes free as the session ends.
            const double wait = std::min<double>(left.count(), 1000) / 1000;
            if (queryText(std::string("select get_lock(") + kMarkName + ",?)", {mark, wait}) == "1")
                queryText(std::string("select release_lock(") + kMarkName + ")", {mark});
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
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
    lose();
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
    std::lock_guard inUse(handleMutex_);
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    inTransaction_ = false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLRETURN restore =
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    // A connection lost here is opened again in autocommit; the server rolled back what it did not commit.
    auto dropped = [&](const Error& error) {
        if (!error.connectionLost())
            return false;
        lose();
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

const char* sessionMarkLock() {
    return kMarkName;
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
