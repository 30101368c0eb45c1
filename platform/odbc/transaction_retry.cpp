#include "odbc/transaction_retry.h"

#include <algorithm>
#include <random>
#include <thread>

namespace zv::odbc {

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

// Lock names are server-wide: the database's name keeps test databases and sites on one server apart.
NamedLock::NamedLock(Connection& connection, std::string name)
    : connection_(connection), name_(std::move(name)) {
    if (name_.empty())
        return;
    if (connection_.queryText("select get_lock(concat(database(),'/',?), @@innodb_lock_wait_timeout)",
                              {name_}) != "1") {
        name_.clear();
        throw Error("timed out waiting for another terminal's save", "HY000", kLockWaitTimeout);
    }
    held_.emplace(connection_);
}

NamedLock::~NamedLock() {
    if (name_.empty())
        return;
    try {
        connection_.queryText("select release_lock(concat(database(),'/',?))", {name_});
    } catch (const Error&) {
        // A lost connection has released the lock already.
    }
}

namespace {

constexpr const char* kMarkName = "concat(database(),'/session/',?)";

Error lockWaitTimedOut(const char* what) {
    return Error(what, "HY000", kLockWaitTimeout);
}

} // namespace

const char* sessionMarkLock() {
    return kMarkName;
}

void markSession(Connection& connection, const std::string& mark) {
    if (connection.queryText(std::string("select coalesce(is_used_lock(") + kMarkName +
                                 ")=connection_id(),0) or get_lock(" + kMarkName + ",0)",
                             {mark, mark}) != "1")
        throw lockWaitTimedOut("another session holds this save's mark");
}

void releaseSessionMark(Connection& connection, const std::string& mark) noexcept {
    try {
        connection.queryText(std::string("select release_lock(") + kMarkName + ")", {mark});
    } catch (const Error&) {
        // A lost connection has released it already.
    }
}

void awaitSessionEnd(Connection& connection, const std::string& mark) {
    const std::optional<Value> idle = connection.queryValue(
        std::string("select id from information_schema.processlist where id=is_used_lock(") + kMarkName +
            ") and command='Sleep'",
        {mark});
    if (idle) {
        try {
            connection.exec("kill connection ?", {*idle});
        } catch (const Error& error) {
            if (error.connectionLost())
                throw;
            // Ended meanwhile, or not ours to end: wait for it.
        }
    }
    SessionScope sameSession(connection);
    if (connection.queryText(std::string("select get_lock(") + kMarkName + ", @@innodb_lock_wait_timeout)",
                             {mark}) != "1")
        throw lockWaitTimedOut("timed out waiting for a lost save's session to end");
    connection.queryText(std::string("select release_lock(") + kMarkName + ")", {mark});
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
