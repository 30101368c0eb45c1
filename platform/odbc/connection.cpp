#include "odbc/connection.h"

#include "odbc/diagnostics.h"
#include "odbc/error.h"
#include "odbc/statement.h"
#include "odbc/wide.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdexcept>
#include <sys/random.h>

namespace zv::odbc {

using detail::check;

namespace {

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower;
}

bool hasKey(std::string_view connectionString, std::string_view key) {
    return lowered(connectionString).find(key) != std::string::npos;
}

void append(std::string& connectionString, std::string_view attribute) {
    if (!connectionString.empty() && connectionString.back() != ';')
        connectionString += ';';
    connectionString += attribute;
}

// Text values cross as UTF-8, so the driver must talk utf8mb4 whatever the data source says. A link
// that stops forwarding ends a statement after the time-outs (seconds) instead of never: the read
// time-out bounds the wait for the server's next packet, so it must outlast the longest silent query
// (a report over years of vouchers, a lock wait); a write only waits that long on a dead link. A link
// whose peer acknowledges nothing ends sooner (SessionLiveness::silentLinkEnd).
std::string withDefaults(std::string_view connectionString) {
    std::string out(connectionString);
    for (const auto& [key, value] : {std::pair{"charset=", "CHARSET=utf8mb4;"},
                                     {"read_timeout=", "READ_TIMEOUT=1800;"},
                                     {"write_timeout=", "WRITE_TIMEOUT=120;"}}) {
        if (!hasKey(connectionString, key))
            append(out, value);
    }
    return out;
}

// The login time-out alone does not bound the wait for the server's greeting: CONN_TIMEOUT does.
std::string withConnectTimeout(std::string connectionString, int seconds) {
    append(connectionString, "CONN_TIMEOUT=" + std::to_string(seconds) + ";");
    return connectionString;
}

std::atomic<std::uint64_t> openingCount{0};

std::mutex livenessMutex;
SessionLiveness defaultLiveness;
std::function<std::string()> markSource;

constexpr const char* kMarkName = "concat(coalesce(database(),''),'/session/',?)";

// How often later uses look again at the lost sessions still running a statement.
constexpr std::chrono::seconds kLostSessionLook{1};
// A session killed leaves within moments: it is waited for whatever the bound.
constexpr std::chrono::seconds kKilledLeaves{5};

std::string randomMark() {
    unsigned char bits[16];
    for (std::size_t got = 0; got < sizeof bits;) {
        const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
        if (n < 0 && errno != EINTR)
            throw Error("no random bits for the session's mark", "HY000", 0);
        got += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    }
    std::string text;
    for (const unsigned char bit : bits) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bit);
        text += hex;
    }
    return text;
}

std::string newMark() {
    std::lock_guard lock(livenessMutex);
    return markSource ? markSource() : randomMark();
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

void Connection::setSessionMarks(std::function<std::string()> draw) {
    std::lock_guard lock(livenessMutex);
    markSource = std::move(draw);
}

Connection::Connection(Connection&& other) noexcept {
    *this = std::move(other);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        other.stopWatch();
        connectionString_ = std::exchange(other.connectionString_, {});
        connectTimeoutGiven_ = other.connectTimeoutGiven_;
        loginTimeoutSeconds_ = other.loginTimeoutSeconds_;
        silenceEndedAt_ = std::exchange(other.silenceEndedAt_, std::nullopt);
        dbc_ = std::exchange(other.dbc_, nullptr);
        link_ = std::move(other.link_);
        retired_ = std::exchange(other.retired_, {});
        generation_ = other.generation_;
        lastAnswerMs_ = other.lastAnswerMs_.load();
        idleCheck_ = other.idleCheck_;
        liveness_ = other.liveness_;
        mark_ = std::exchange(other.mark_, {});
        lostMarks_ = std::exchange(other.lostMarks_, {});
        lostLookedAtMs_ = other.lostLookedAtMs_;
        inTransaction_ = std::exchange(other.inTransaction_, false);
        scopes_ = std::exchange(other.scopes_, 0);
        scopeLost_ = std::exchange(other.scopeLost_, false);
        if (isOpen())
            startWatch();
    }
    return *this;
}

std::uint64_t Connection::openings() {
    return openingCount.load();
}

void Connection::open(std::string_view connectionString, int loginTimeoutSeconds) {
    close();
    connectionString_ = withDefaults(connectionString);
    connectTimeoutGiven_ = hasKey(connectionString, "conn_timeout=");
    loginTimeoutSeconds_ = loginTimeoutSeconds;
    silenceEndedAt_.reset();
    liveness_ = liveness();
    try {
        connect();
    } catch (...) {
        connectionString_.clear();
        throw;
    }
    startWatch();
}

void Connection::connect() {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHENV env = detail::environment();
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    // A caller's own CONN_TIMEOUT is kept after a silent link too.
    int waitSeconds = loginTimeoutSeconds_;
    if (silenceEndedAt_ && !connectTimeoutGiven_ &&
        std::chrono::steady_clock::now() - *silenceEndedAt_ < liveness_.reopenBrieflyFor)
        waitSeconds = std::min(waitSeconds, static_cast<int>(liveness_.reopenAfterSilence.count()));
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(waitSeconds)), 0);
    const std::string connectionString =
        connectTimeoutGiven_ ? connectionString_ : withConnectTimeout(connectionString_, waitSeconds);
    auto text = detail::toWide(connectionString);
    detail::LinkSocket link;
    SQLRETURN rc = SQL_ERROR;
    {
        const detail::OpeningWatch opening(connectionString);
        rc = SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc))
            link = opening.opened();
    }
    link.endAfterSilence(liveness_.silentLinkEnd);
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
        if (!error.connectionLost()) {
            mark_.clear();
            throw;
        }
        // The session may have taken its mark before the answer was lost.
        keepLost(std::exchange(mark_, {}));
        throw error.atOpening();
    }
    dbc_ = dbc;
    silenceEndedAt_.reset();
    setLink(std::move(link));
    ++generation_;
    ++openingCount;
    lastAnswerMs_ = nowMs();
}

// The session's mark is taken before any statement of the program is sent, so a session lost later is
// known for certain by it, also after a server restart handed its id out again. A mark held already
// names another session: the opening fails rather than take it for this one's.
void Connection::setUpSession(void* dbc) {
    mark_ = newMark();
    detail::Statement statement(static_cast<SQLHDBC>(dbc));
    statement.execute(std::string("set @zv_session_mark=get_lock(") + kMarkName +
                          ",0), session wait_timeout=?",
                      {mark_, static_cast<std::int64_t>(liveness_.serverIdleEnd.count())});
    detail::Statement taken(static_cast<SQLHDBC>(dbc));
    taken.execute("select @zv_session_mark", {});
    const ResultSet result = taken.readAll();
    if (result.rows.empty() || result.rows.front().at(0).toText() != "1")
        throw Error("another session holds this session's mark", "HY000", 0);
}

void Connection::retire() noexcept {
    if (dbc_ != nullptr)
        retired_.push_back(std::exchange(dbc_, nullptr));
    setLink({});
}

void Connection::keepLost(std::string mark) {
    lostMarks_.push_back(std::move(mark));
    lostLookedAtMs_ = 0; // looked at by the next use
}

void Connection::lose() noexcept {
    if (dbc_ != nullptr && !mark_.empty())
        keepLost(std::exchange(mark_, {}));
    {
        // What the driver may still hold of the link ends with it.
        std::lock_guard lock(watchMutex_);
        silenceEndedAt_ = link_.endedBySilence(liveness_.silentLinkEnd)
                              ? std::optional(std::chrono::steady_clock::now())
                              : std::nullopt;
        link_.cut();
    }
    retire();
}

void Connection::close() noexcept {
    stopWatch();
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

void Connection::startWatch() {
    watchStop_ = false;
    watch_ = std::thread([this] { watch(); });
}

void Connection::stopWatch() noexcept {
    if (!watch_.joinable())
        return;
    {
        std::lock_guard lock(watchMutex_);
        watchStop_ = true;
        // Ending never waits on a silent link.
        if (pinging_)
            link_.cut();
    }
    watchWake_.notify_all();
    watch_.join();
}

// Cuts the calls past their deadline; pings the connection when it has been unused for the keep-awake
// pause. A connection found dead is left to the owner's next statement, which opens it again.
void Connection::watch() {
    std::unique_lock lock(watchMutex_);
    Clock::time_point pinged{};
    while (!watchStop_) {
        if (calls_ > 0) {
            if (!answerBound_) {
                watchWake_.wait(lock);
                continue;
            }
            const Clock::time_point cutAt =
                std::max(answerBound_->deadline, callStarted_) + answerBound_->grace;
            if (Clock::now() < cutAt) {
                watchWake_.wait_until(lock, cutAt);
                continue;
            }
            link_.cut();
            watchWake_.wait(lock); // for what comes next
            continue;
        }
        const Clock::time_point due =
            std::max(Clock::time_point(std::chrono::milliseconds(lastAnswerMs_.load())), pinged) +
            liveness_.keepAwake;
        if (Clock::now() < due) {
            watchWake_.wait_until(lock, due);
            continue;
        }
        pinged = Clock::now();
        lock.unlock();
        ping();
        lock.lock();
    }
}

// Not while a call of the owner's is under way or starting: each counts itself first.
void Connection::ping() {
    {
        std::lock_guard lock(watchMutex_);
        if (watchStop_ || calls_ > 0)
            return;
        pinging_ = true;
    }
    {
        std::lock_guard inUse(handleMutex_);
        if (dbc_ != nullptr && !isDead(static_cast<SQLHDBC>(dbc_)))
            lastAnswerMs_ = nowMs();
    }
    {
        std::lock_guard lock(watchMutex_);
        pinging_ = false;
    }
    watchWake_.notify_all();
}

void Connection::setLink(detail::LinkSocket link) {
    {
        std::lock_guard lock(watchMutex_);
        link_ = std::move(link);
    }
    watchWake_.notify_all();
}

void Connection::setAnswerBound(std::optional<AnswerBound> bound) {
    {
        std::lock_guard lock(watchMutex_);
        answerBound_ = bound;
    }
    watchWake_.notify_all();
}

Connection::InUse::InUse(Connection& connection) : connection_(connection) {
    {
        std::unique_lock lock(connection_.watchMutex_);
        if (connection_.calls_++ == 0)
            connection_.callStarted_ = Clock::now();
        if (!connection_.watchWake_.wait_for(lock, connection_.liveness_.pingWait,
                                             [&] { return !connection_.pinging_; }))
            connection_.link_.cut(); // the ping then ends at once
    }
    connection_.watchWake_.notify_all();
    connection_.handleMutex_.lock();
}

Connection::InUse::~InUse() {
    {
        std::lock_guard lock(connection_.watchMutex_);
        --connection_.calls_;
    }
    connection_.watchWake_.notify_all();
    connection_.handleMutex_.unlock();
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
    // Those waiting idle are ended at once; one still running a statement is not waited for here.
    if (!lostMarks_.empty() && !endingLost_ &&
        nowMs() - lostLookedAtMs_ >= std::chrono::milliseconds(kLostSessionLook).count())
        endLostSessions(std::chrono::milliseconds(0));
    return dbc_;
}

void Connection::endLostSessions(std::chrono::milliseconds bound) {
    InUse inUse(*this);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    endingLost_ = true;
    std::vector<std::string> lost = std::exchange(lostMarks_, {});
    std::vector<std::string> running;
    const auto keep = [&] {
        endingLost_ = false;
        lostLookedAtMs_ = nowMs();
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

void Connection::endLostSessionHolding(const char* lock, const std::string& name,
                                       std::chrono::milliseconds bound) {
    const std::string held = std::string("select is_used_lock(") + lock + ")=is_used_lock(" + kMarkName + ")";
    for (const std::string& mark : std::vector<std::string>(lostMarks_)) {
        if (queryText(held, {name, mark}) != "1")
            continue;
        if (endSession(mark, bound))
            std::erase(lostMarks_, mark);
        return;
    }
}

bool Connection::endSession(const std::string& mark, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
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
                    deadline = std::max(deadline, std::chrono::steady_clock::now() + kKilledLeaves);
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

void Connection::runBeforeCall() {
    if (!beforeCall_ || inBeforeCall_)
        return;
    inBeforeCall_ = true;
    try {
        beforeCall_();
    } catch (...) {
        inBeforeCall_ = false;
        throw;
    }
    inBeforeCall_ = false;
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
    InUse inUse(*this);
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

AnswerDeadline::AnswerDeadline(Connection& connection, std::chrono::steady_clock::time_point deadline,
                               std::chrono::milliseconds grace)
    : connection_(connection) {
    {
        std::lock_guard lock(connection_.watchMutex_);
        outer_ = connection_.answerBound_;
    }
    connection_.setAnswerBound(Connection::AnswerBound{deadline, grace});
}

AnswerDeadline::~AnswerDeadline() {
    connection_.setAnswerBound(outer_);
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
