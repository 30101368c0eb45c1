#include "odbc/transaction_retry.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

namespace zv::odbc {
namespace {

std::atomic<std::int64_t> budgetMs{120000};

// A lock wait ends within what is left (whole seconds, at least one); a statement a second later, so
// that a lock wait ends as such.
std::int64_t lockWaitSeconds(std::chrono::milliseconds left) {
    return std::max<std::int64_t>(1, left.count() / 1000);
}

std::int64_t statementSeconds(std::chrono::milliseconds left) {
    return lockWaitSeconds(left) + 1;
}

Error lockWaitTimedOut(const char* what) {
    return Error(what, kOwnTimeoutState, kLockWaitTimeout);
}

// How long after its last setting a statement's bound is set again before the statement.
constexpr std::chrono::seconds kRebind{1};

// The server's answer to LOCK TABLES by an account without that right (ER_DBACCESS_DENIED_ERROR).
constexpr int kNoLockTablesRight = 1044;

// Lock names are server-wide: the database's name keeps test databases and sites on one server apart.
constexpr const char* kLockName = "concat(database(),'/',?)";

} // namespace

void setSaveBudget(std::chrono::milliseconds budget) {
    budgetMs = budget.count();
}

std::chrono::milliseconds saveBudget() {
    return std::chrono::milliseconds(budgetMs.load());
}

SaveDeadline::SaveDeadline(const RetryPolicy& policy)
    : at_(policy.longWork ? std::chrono::steady_clock::time_point::max()
                          : std::chrono::steady_clock::now() + policy.budget.value_or(saveBudget())) {}

std::chrono::steady_clock::time_point SaveDeadline::at() const {
    return at_;
}

std::chrono::milliseconds SaveDeadline::left() const {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      at_ - std::chrono::steady_clock::now()));
}

bool rowLockTimedOut(const Error& error) {
    return error.nativeError() == kLockWaitTimeout && error.sqlState() != kOwnTimeoutState;
}

bool isRetryable(const Error& error, const RetryPolicy& policy) {
    switch (error.nativeError()) {
    case kDeadlock:
    case kLockWaitTimeout:
        return true;
    case kDuplicateKey:
        return policy.retryOnDuplicateKey;
    default:
        return false;
    }
}

void retryPause(int nextAttempt) {
    thread_local std::minstd_rand random{std::random_device{}()};
    const int ceilingMs = 5 << std::min(nextAttempt - 2, 5); // 5, 10, 20 ... 160 ms
    std::uniform_int_distribution<int> pause(1, ceilingMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
}

NamedLock::NamedLock(Connection& connection, std::string name, std::chrono::milliseconds wait)
    : connection_(connection), name_(std::move(name)) {
    if (name_.empty())
        return;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!connection_.lostSessions().empty())
        connection_.endLostSessionHolding(kLockName, name_, wait);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (connection_.queryText(std::string("select get_lock(") + kLockName +
                                  ", least(@@innodb_lock_wait_timeout, ?))",
                              {name_, std::max<std::int64_t>(left.count(), 0) / 1000.0}) != "1") {
        name_.clear();
        throw lockWaitTimedOut("timed out waiting for another terminal's save");
    }
    held_.emplace(connection_);
}

NamedLock::~NamedLock() {
    if (name_.empty())
        return;
    try {
        connection_.queryText(std::string("select release_lock(") + kLockName + ")", {name_});
    } catch (const Error&) {
        // A lost connection has released the lock already.
    }
}

void TableHold::hold(const std::vector<std::string>& tables) {
    if (tables.empty())
        return;
    std::string sql = "lock tables ";
    std::string names;
    Params params;
    for (const std::string& table : tables) {
        const bool first = &table == &tables.front();
        sql += (first ? "" : ", ") + quoteIdentifier(table) + " write concurrent";
        names += first ? "?" : ",?";
        params.emplace_back(table);
    }
    // The server refuses what a trigger writes into another table under LOCK TABLES once that table is
    // open (1442): tables with triggers go row by row, as before.
    if (connection_.queryText("select count(*) from information_schema.triggers where "
                              "event_object_schema=database() and event_object_table in (" +
                                  names + ")",
                              params) != "0")
        return;
    try {
        connection_.exec(sql);
    } catch (const Error& error) {
        // An account without the LOCK TABLES right works row by row, as before.
        if (error.nativeError() == kNoLockTablesRight)
            return;
        throw;
    }
    session_ = connection_.sessionMark();
}

TableHold::~TableHold() {
    if (session_.empty() || session_ != connection_.sessionMark())
        return;
    try {
        connection_.exec("unlock tables");
    } catch (const Error&) {
        // A lost connection has released them already.
    }
}

// The session's own values are kept in its variables and set back afterwards (a lock wait the caller
// shortened stays as short). The idle end counts only while the session waits for a command, so it
// never cuts the COMMIT. Until end() it leaves room for two keep-awake pings (a save may wait for the
// clerk in a box); from end() to the COMMIT, what is left of the budget by the server's clock.
StatementBound::StatementBound(Connection& connection, const SaveDeadline& deadline)
    : connection_(connection), deadline_(deadline), boundAt_(std::chrono::steady_clock::now()) {
    const std::chrono::milliseconds left = deadline.left();
    const std::int64_t idleEnd =
        std::max(lockWaitSeconds(left), lockWaitSeconds(2 * connection.keepAwakePause()));
    connection_.exec("set @zv_lock_wait=@@session.innodb_lock_wait_timeout, "
                     "@zv_statement_time=@@session.max_statement_time, "
                     "@zv_idle_end=@@session.wait_timeout, @zv_save_end=now(6) + interval ? microsecond, "
                     "session innodb_lock_wait_timeout=least(@@session.innodb_lock_wait_timeout, ?), "
                     "session max_statement_time=?, session wait_timeout=?",
                     {static_cast<std::int64_t>(left.count()) * 1000, lockWaitSeconds(left),
                      statementSeconds(left), idleEnd});
    session_ = connection_.sessionMark();
    statementsBound_ = true;
    connection_.setBeforeCall([this] {
        if (statementsBound_ && sameSession() && std::chrono::steady_clock::now() - boundAt_ >= kRebind)
            bindStatements();
    });
}

void StatementBound::bindStatements() {
    boundAt_ = std::chrono::steady_clock::now();
    const std::chrono::milliseconds left = deadline_.left();
    connection_.exec("set session innodb_lock_wait_timeout=least(@zv_lock_wait, ?), "
                     "session max_statement_time=?",
                     {lockWaitSeconds(left), statementSeconds(left)});
}

bool StatementBound::sameSession() const {
    return !session_.empty() && session_ == connection_.sessionMark();
}

void StatementBound::end() {
    if (!statementsBound_ || !sameSession())
        return;
    statementsBound_ = false;
    connection_.exec("set session innodb_lock_wait_timeout=@zv_lock_wait, "
                     "session max_statement_time=@zv_statement_time, "
                     "session wait_timeout=greatest(1, timestampdiff(second, now(6), @zv_save_end))");
}

StatementBound::~StatementBound() {
    connection_.setBeforeCall({});
    if (!sameSession())
        return;
    try {
        connection_.exec(statementsBound_ ? "set session innodb_lock_wait_timeout=@zv_lock_wait, "
                                            "session max_statement_time=@zv_statement_time, "
                                            "session wait_timeout=@zv_idle_end"
                                          : "set session wait_timeout=@zv_idle_end");
    } catch (const Error&) {
        // A lost connection took the session with it.
    }
}

void markSession(Connection& connection, const std::string& mark) {
    const auto taken = [&] {
        return connection.queryText(std::string("select coalesce(is_used_lock(") + sessionMarkLock() +
                                        ")=connection_id(),0) or get_lock(" + sessionMarkLock() + ",0)",
                                    {mark, mark}) == "1";
    };
    // Held by the save's own lost session (an attempt before, e.g. killed while the server still undoes
    // its transaction): that one is waited for, not taken for another terminal.
    if (taken())
        return;
    awaitSessionEnd(connection, mark);
    if (!taken())
        throw lockWaitTimedOut("another session holds this save's mark");
}

void releaseSessionMark(Connection& connection, const std::string& mark) noexcept {
    try {
        connection.queryText(std::string("select release_lock(") + sessionMarkLock() + ")", {mark});
    } catch (const Error&) {
        // A lost connection has released it already.
    }
}

void awaitSessionEnd(Connection& connection, const std::string& mark) {
    const auto wait = std::chrono::seconds(
        connection.queryValue("select @@innodb_lock_wait_timeout")->toInteger().value_or(50));
    if (!connection.endSession(mark, wait))
        throw lockWaitTimedOut("timed out waiting for a lost save's session to end");
}

std::int64_t execAlone(Connection& connection, std::string_view sql, const Params& params) {
    try {
        if (connection.inTransaction())
            return connection.exec(sql, params);
        return withRetry({}, [&](int) { return connection.exec(sql, params); });
    } catch (const Error& error) {
        throw error.ofWrite();
    }
}

bool insertUnlessPresent(Connection& connection, const std::string& existsSql, const std::string& insertSql,
                         const Params& params) {
    bool present = false;
    try {
        withTransactionRetry(connection, [&](int) {
            present = connection.queryValue(existsSql, params).has_value();
            if (!present)
                connection.exec(insertSql, params);
        });
    } catch (const Error& error) {
        if (error.nativeError() != kDuplicateKey)
            throw;
        present = true;
    }
    return !present;
}

} // namespace zv::odbc
