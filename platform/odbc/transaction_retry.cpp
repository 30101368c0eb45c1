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
