#pragma once

// The one rule for saving while other terminals save at the same moment:
//
//   zv::odbc::withTransactionRetry(connection, [&](int attempt) {
//       number = nextNumber();            // read again on every attempt
//       connection.exec("insert ...", {number, ...});
//   }, {.retryOnDuplicateKey = true, .serializeOn = "foodin/" + branch});
//
// The body runs inside a transaction that is committed when it returns. When the server picks the
// transaction as a deadlock victim (1213) or a lock wait times out (1205), the transaction is rolled back
// and the whole body runs again after a short random pause, a bounded number of times. When the
// connection drops before the commit, the whole body runs again once on the connection opened anew. A save
// has one time budget, its retries included: lock waits and statements end with what is left of it, and
// once it has passed before the COMMIT is sent the save fails, rolled back. A caller
// that takes the next free number on each attempt may also ask for a retry on a duplicate key (1062). Saves
// that name the same serializeOn (those taking numbers of one sequence) run one after another on the whole
// server, so that they neither deadlock nor take the same number.
// Long work (a restore) names longWork: it has no budget and no time cuts it; its calls wait as a
// report's do, for a server that works however long, but a link whose peer acknowledges nothing any more
// ends them within minutes (SessionLiveness::silentLinkEnd) as a lost connection.

#include "odbc/connection.h"
#include "odbc/error.h"
#include "odbc/save_sign.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zv::odbc {

constexpr int kDeadlock = 1213;
constexpr int kLockWaitTimeout = 1205;
constexpr int kDuplicateKey = 1062;
constexpr int kUnknownColumn = 1054;
constexpr int kStatementTimeout = 1969; // a statement cut at the end of the save's time

// The program's own time-outs of a wait (another terminal's save lock, a lost session's end) are
// lock-wait Errors too, told apart by ODBC's "timeout expired" state.
constexpr const char* kOwnTimeoutState = "HYT00";
// The server ended a wait for a row lock.
bool rowLockTimedOut(const Error& error);

struct RetryPolicy {
    bool retryOnDuplicateKey = false;
    std::string serializeOn;
    int attempts = 8;
    // The save's time, its retries included; the process's save budget (setSaveBudget) when unset.
    std::optional<std::chrono::milliseconds> budget = std::nullopt;
    bool longWork = false;
    // Tables the transaction holds whole (TableHold), e.g. a restore's.
    std::vector<std::string> heldTables = {};
};

// The budget of the saves that name none: 2 minutes unless set.
void setSaveBudget(std::chrono::milliseconds budget);
std::chrono::milliseconds saveBudget();

// How long a save's call may wait for its answer past the budget (or past its own start, when it
// started later) before it is cut: the server ends every statement of a save within about a second of
// the budget, so only a link gone silent, or a COMMIT that takes this long, is cut.
constexpr std::chrono::seconds kAnswerMargin{5};

// When a save under `policy` started now must be done; never for long work.
class SaveDeadline {
public:
    explicit SaveDeadline(const RetryPolicy& policy);
    // What is left of the budget; zero once it has passed.
    std::chrono::milliseconds left() const;
    std::chrono::steady_clock::time_point at() const;
    bool passed() const { return left().count() == 0; }

private:
    std::chrono::steady_clock::time_point at_;
};

// True when `error` asks for the whole transaction to run again under `policy`.
bool isRetryable(const Error& error, const RetryPolicy& policy);
// Sleeps before attempt `nextAttempt` (2, 3, ...): a random time that grows with the attempts.
void retryPause(int nextAttempt);

// Holds the server's named lock `name` within the connection's database until destroyed; nothing when
// the name is empty. Waiting longer than the server's lock wait time-out, or than `wait`, throws a
// lock-wait Error. One of the connection's lost sessions that holds it is waited for and ended.
class NamedLock {
public:
    NamedLock(Connection& connection, std::string name, std::chrono::milliseconds wait);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

private:
    Connection& connection_;
    std::string name_;
    std::optional<SessionScope> held_; // the lock goes with the session
};

// A save's session holds the server's named lock `mark` (sessionMarkLock) until the session ends or
// the mark is released, so that whoever finds out a save whose answer was lost can wait until that
// session has finished (its commit may still be running on the server).
void markSession(Connection& connection, const std::string& mark);
void releaseSessionMark(Connection& connection, const std::string& mark) noexcept;
// Waits until no other session holds `mark`: Connection::endSession. Throws a lock-wait Error when the
// server's lock wait time-out passes first.
void awaitSessionEnd(Connection& connection, const std::string& mark);

// Until end(), the session's lock waits and statements end once `deadline` has passed, also those that
// start late (after a box): a statement that starts a second or more after the last setting sets what
// is left first, so that the server ends a lock wait before the answer's deadline. Ended before a
// COMMIT, so that no time-out cuts the COMMIT itself. Until destroyed, the server ends the session once
// it has waited for a command past the deadline (or two keep-awake pauses, when longer, before end()): a
// save whose link went silent holds its locks and its transaction no longer than that. Destroyed, it sets
// the session back unless the session went meanwhile.
class StatementBound {
public:
    StatementBound(Connection& connection, const SaveDeadline& deadline);
    ~StatementBound();
    StatementBound(const StatementBound&) = delete;
    StatementBound& operator=(const StatementBound&) = delete;
    void end();

private:
    bool sameSession() const;
    // Sets the session's lock wait and statement time to what is left of the deadline.
    void bindStatements();

    Connection& connection_;
    const SaveDeadline& deadline_;
    std::string session_; // the mark of the session bound
    bool statementsBound_ = false;
    std::chrono::steady_clock::time_point boundAt_;
};

// Holds tables whole for a transaction (LOCK TABLES ... WRITE CONCURRENT once the transaction has
// begun): InnoDB then keeps one lock per table and none per row, however many rows the transaction
// changes. Other sessions go on reading the rows as committed; a write waits for the transaction's end
// (a lock wait, as for a row). A row lock waited for while a large transaction rolls back would fill the
// server's memory. Only the tables held can be used meanwhile. Made before the transaction, so that it
// is destroyed after the transaction ended: releasing the tables (UNLOCK TABLES) commits what is open.
// Nothing when no table is named, or when one of them has triggers (the server may refuse what they
// write into other tables under the hold): those go row by row.
class TableHold {
public:
    explicit TableHold(Connection& connection) : connection_(connection) {}
    ~TableHold();
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;
    void hold(const std::vector<std::string>& tables);

private:
    Connection& connection_;
    std::string session_; // the mark of the session holding them
};

// Runs body(attempt) again, after retryPause, while it throws an Error that `policy` retries and the
// deadline has not passed; returns what body returns. A lost connection runs it again once, at once (the
// connection opens anew), unless the loss may have let it take effect or the server cannot be reached.
template <class Body>
auto withRetryUntil(const RetryPolicy& policy, const SaveDeadline& deadline, Body&& body) {
    bool lostBefore = false;
    for (int attempt = 1;; ++attempt) {
        try {
            return body(attempt);
        } catch (const Error& error) {
            if (attempt >= policy.attempts || deadline.passed())
                throw;
            if (error.connectionLost()) {
                if (lostBefore || error.outcomeUnknown() || error.openingFailed())
                    throw;
                lostBefore = true;
                continue;
            }
            if (!isRetryable(error, policy))
                throw;
        }
        retryPause(attempt + 1);
    }
}

// withRetryUntil within the policy's budget from now.
template <class Body>
auto withRetry(const RetryPolicy& policy, Body&& body) {
    return withRetryUntil(policy, SaveDeadline(policy), std::forward<Body>(body));
}

// A database error that ends it is marked as having ended a write (Error::endedWrite).
// A call of a save left unanswered the margin past the budget is cut (AnswerDeadline).
template <class Body>
void withTransactionRetry(Connection& connection, Body&& body, const RetryPolicy& policy = {}) {
    const SaveSign sign(!policy.longWork);
    const SaveDeadline deadline(policy);
    std::optional<AnswerDeadline> answered;
    if (!policy.longWork)
        answered.emplace(connection, deadline.at(), kAnswerMargin);
    try {
        withRetryUntil(policy, deadline, [&](int attempt) {
            NamedLock lock(connection, policy.serializeOn, deadline.left());
            TableHold tables(connection);
            Transaction transaction(connection);
            std::optional<StatementBound> bound;
            if (!policy.longWork)
                bound.emplace(connection, deadline);
            tables.hold(policy.heldTables);
            body(attempt);
            if (bound)
                bound->end();
            transaction.commit();
        });
    } catch (const Error& error) {
        throw error.ofWrite();
    }
}

// Runs one statement as the retry rule runs a transaction: a statement on its own (autocommit) runs
// again when it deadlocks or its lock wait times out (and once after a drop, as Connection::exec
// does); inside a transaction already running it runs once, as a part of it that the transaction's
// owner runs again. Returns the rows it changed; its database errors are marked as having ended a write.
std::int64_t execAlone(Connection& connection, std::string_view sql, const Params& params = {});

// Inserts a row unless `existsSql` finds it, under the retry rule; false when it was there. Another
// terminal inserting the same row meanwhile (a duplicate key) counts as there.
bool insertUnlessPresent(Connection& connection, const std::string& existsSql, const std::string& insertSql,
                         const Params& params);

} // namespace zv::odbc
