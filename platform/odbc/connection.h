#pragma once

#include "odbc/error.h"
#include "odbc/link_socket.h"
#include "odbc/result.h"
#include "odbc/value.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace zv::odbc {

// Values for the statement's `?` placeholders, in order. They never become part of the SQL text.
using Params = std::vector<Value>;

// How long a session lives on the server without its program: the server ends a session idle longer
// than `serverIdleEnd` (a program that vanished, a cut the server did not notice), and a connection
// unused for `keepAwake` is pinged, so that the session of a program that lives is never ended. A ping
// not answered within `pingWait` is cut once a statement or the closing waits for it. A link over TCP
// whose peer has acknowledged nothing for `silentLinkEnd` (no answer, no keep-alive probe) is ended by
// the kernel: a call waiting on it fails as a lost connection, however long its work. A slow server
// still answers the probes, so its answer is waited for. After such an end the openings again that start
// within `reopenBrieflyFor` wait for the server at most `reopenAfterSilence` (the login time-out, when
// shorter; a CONN_TIMEOUT of the caller's is kept): an address silent that long is not waited for as
// long again at once. Later ones wait the login time-out, so a server slow to answer is still reached.
struct SessionLiveness {
    std::chrono::seconds serverIdleEnd{240};
    std::chrono::milliseconds keepAwake{60000};
    std::chrono::milliseconds pingWait{5000};
    std::chrono::seconds silentLinkEnd{120};
    std::chrono::seconds reopenAfterSilence{5};
    std::chrono::seconds reopenBrieflyFor{30};
};

// One ODBC connection through the unixODBC driver manager. Statements and column names cross as
// UTF-16 (wide calls), text values as UTF-8 on a utf8mb4 connection; UTF-8 everywhere at this interface.
// Every failing call throws odbc::Error with the driver's message and SQLSTATE.
// Not thread-safe: one connection belongs to one thread at a time.
//
// A connection that the server dropped (restart, network) is opened again on its next use, and one
// left unused longer than a pause (half a second; setIdleCheck) is checked before it is used, as
// connection pools do; a drop within the pause is met by the statement itself. A statement on its own
// that meets the drop runs again once on the new connection, unless it may have run already (its
// answer was lost: Error::outcomeUnknown). Inside a transaction or a session scope nothing is opened
// again: what the session held is gone, so the statement and every later one of the scope fail with a
// lost-connection error until the scope ends; its owner runs the whole again (withTransactionRetry).
//
// A session lost with its connection may stay on the server (a cut it did not notice), holding its
// locks. Every session takes a mark of its own as it opens (a named lock, sessionMarkLock); the next
// use after a loss ends the sessions lost that wait idle, and looks again at those still running a
// statement now and then without waiting for them (endLostSessions waits; so do the save lock and the
// finding out of a save).
// While open, a thread of the connection pings it when unused for a while (SessionLiveness), also
// while its owner waits in a window; a statement and the ping never run at the same time. The same
// thread cuts a call left unanswered past its AnswerDeadline, so that a link gone silent costs a save
// its time budget, not the driver's read time-out; over TCP, a link whose peer acknowledges nothing ends
// every call, long work's too, once SessionLiveness::silentLinkEnd has passed.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::string_view connectionString) { open(connectionString); }
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "DSN=food;UID=root;PWD=..." or "Driver=...;SERVER=...;..."; build it with connectionString().
    // Closes a connection that is already open first. Without READ_TIMEOUT and WRITE_TIMEOUT (seconds)
    // a statement waits at most 30 minutes for the server's answer and 2 for a write to go out; without
    // CONN_TIMEOUT the opening waits at most the login time-out (an opening again soon after a link
    // ended for silence less: SessionLiveness::reopenAfterSilence).
    void open(std::string_view connectionString, int loginTimeoutSeconds = 15);
    // Closes it for good: later use throws "not open" until the next open().
    void close() noexcept;
    // Opened and not closed since (it may be waiting to be opened again after a drop).
    bool isOpen() const { return !connectionString_.empty(); }
    // Opened, but its session was lost (a drop, a time-out) and it is not opened again yet.
    bool sessionLost() const { return isOpen() && dbc_ == nullptr; }
    // Runs `before` ahead of each of the owner's calls until set empty again; not ahead of the calls it
    // makes itself.
    void setBeforeCall(std::function<void()> before) { beforeCall_ = std::move(before); }
    // Counts this connection's openings: open() and every opening again after a drop.
    std::uint64_t timesOpened() const { return generation_; }

    // How long the connection may be unused before it is pinged.
    std::chrono::milliseconds keepAwakePause() const { return liveness_.keepAwake; }
    // How long the connection may be unused before its next statement checks it first.
    void setIdleCheck(std::chrono::milliseconds pause) { idleCheck_ = pause; }
    // True when the next statement checks the connection first: its last answer is older than the pause.
    bool checksBeforeNextUse() const;

    // Runs a statement; returns the rows it changed (-1 when the driver cannot tell).
    std::int64_t exec(std::string_view sql, const Params& params = {});
    // Runs a query and reads its whole (first) result.
    ResultSet query(std::string_view sql, const Params& params = {});
    // The first column of the first row; nullopt when there is no row.
    std::optional<Value> queryValue(std::string_view sql, const Params& params = {});
    // The text form of the first column of the first row; "" when there is no row or it is NULL.
    std::string queryText(std::string_view sql, const Params& params = {});
    // The key the last insert on this connection generated (AUTO_INCREMENT); a drop since the insert
    // throws, as the key went with the session.
    std::int64_t lastInsertId();

    // Manual transaction: begin() switches autocommit off until commit() or rollback().
    // Prefer the Transaction guard below. A commit whose answer was lost throws an error with
    // outcomeUnknown(); a rollback after a drop only ends the transaction here.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Counts the connections of this process opened so far (first openings and openings after a drop).
    static std::uint64_t openings();

    // For the connections opened from now on.
    static void setLiveness(SessionLiveness liveness);
    static SessionLiveness liveness();
    // Where the marks of the sessions opened from now on come from (tests); by default 128 random bits
    // of the kernel's, which never repeat in practice.
    static void setSessionMarks(std::function<std::string()> draw);

    // The mark of the present session (empty while none is open); see sessionMarkLock.
    const std::string& sessionMark() const { return mark_; }
    // Marks of sessions lost with their connection that may still be on the server.
    const std::vector<std::string>& lostSessions() const { return lostMarks_; }
    // Ends the session holding `mark` (one of this program's, lost): at once when it waits idle for a
    // command or for a named lock, else once its statement has run; true when no session holds it any
    // longer. False when `bound` passed first. Runs on this connection.
    bool endSession(const std::string& mark, std::chrono::milliseconds bound);
    // Ends the sessions lost (endSession), waiting at most `bound` for all those still running a
    // statement; one not ended by then is kept and looked at again by later uses.
    void endLostSessions(std::chrono::milliseconds bound);
    // Ends the lost session that holds the named lock `lock` (an SQL expression of one parameter,
    // `name`), if one does, waiting at most `bound` for its statement: the lock is then free at once,
    // not when the server ends that session.
    void endLostSessionHolding(const char* lock, const std::string& name, std::chrono::milliseconds bound);

private:
    friend class PreparedStatement;
    friend class SessionScope;
    friend class AnswerDeadline;
    enum class Rerun { Never, UnlessItMayHaveRun, Always };
    using Clock = std::chrono::steady_clock;

    // Holds the handle for a call: waits at most the ping's wait for a ping under way, then cuts it.
    // Counted before it waits, so that no ping starts meanwhile.
    class InUse {
    public:
        explicit InUse(Connection& connection);
        ~InUse();
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

    private:
        Connection& connection_;
    };

    // The live handle for a statement: opens the connection again after a drop when no session scope
    // holds it, and checks a connection that has been idle. Throws when it cannot be had.
    void* usableHandle();
    // Runs call(handle) on the live handle; a drop retires the handle and, as `rerun` allows and
    // outside a scope, runs it once more on a new connection.
    template <class Call>
    auto run(Call&& call, Rerun rerun) {
        runBeforeCall();
        InUse inUse(*this);
        for (int attempt = 1;; ++attempt) {
            void* dbc = usableHandle();
            try {
                auto result = call(dbc);
                answered();
                return result;
            } catch (const Error& error) {
                failed(error, attempt, rerun);
            }
        }
    }
    void runBeforeCall();
    // After a failed call: throws what the caller is to meet, or returns when the call runs again.
    void failed(const Error& error, int attempt, Rerun rerun);
    void answered();
    void connect();
    // Marks the session and sets its idle end, on the handle just opened.
    void setUpSession(void* dbc);
    void retire() noexcept;
    // Retires the handle whose session was lost; remembers its mark.
    void lose() noexcept;
    // Remembers the mark of a session lost, to be looked at by the next use.
    void keepLost(std::string mark);
    // Runs looking after the connection: the keep-awake pings and the cuts of calls past their deadline.
    void startWatch();
    void stopWatch() noexcept;
    void watch();
    void ping();
    void setLink(detail::LinkSocket link);
    struct AnswerBound {
        Clock::time_point deadline;
        Clock::duration grace;
    };
    void setAnswerBound(std::optional<AnswerBound> bound);
    bool inScope() const { return inTransaction_ || scopes_ > 0; }
    void endTransaction(bool commit);

    std::string connectionString_; // the caller's with the defaults; CONN_TIMEOUT is the opening's own
    bool connectTimeoutGiven_ = false;
    int loginTimeoutSeconds_ = 15;
    // When the link was last ended for silence; none once an opening works again.
    std::optional<std::chrono::steady_clock::time_point> silenceEndedAt_;
    void* dbc_ = nullptr;
    detail::LinkSocket link_;      // the socket of dbc_, when known
    std::vector<void*> retired_;   // dropped handles, freed on close (their statements may still be alive)
    std::uint64_t generation_ = 0; // counts this connection's openings
    std::atomic<std::int64_t> lastAnswerMs_{0};
    std::chrono::milliseconds idleCheck_{500};
    SessionLiveness liveness_;
    std::string mark_;
    std::vector<std::string> lostMarks_;
    std::int64_t lostLookedAtMs_ = 0; // lost sessions still running are looked at again after a while
    bool endingLost_ = false;
    // Held while the handle is in use: a call of the owner, or a ping.
    std::recursive_mutex handleMutex_;
    // Guards the link and what the watching thread follows.
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    bool pinging_ = false;
    int calls_ = 0; // the owner's calls under way, nested
    Clock::time_point callStarted_;
    std::optional<AnswerBound> answerBound_;
    std::thread watch_;
    bool inTransaction_ = false;
    int scopes_ = 0;
    bool scopeLost_ = false; // dropped inside a scope: statements fail until the scopes end
    std::function<void()> beforeCall_;
    bool inBeforeCall_ = false;
};

// Holds a connection to its present session (a named lock, a session variable): while one is alive a
// drop is not mended by opening again; see Connection.
class SessionScope {
public:
    explicit SessionScope(Connection& connection);
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    Connection& connection_;
};

// Until destroyed, a call on the connection still unanswered `grace` after `deadline` (or after its own
// start, when it started later) is cut: the connection is lost, and the call fails as such
// (Error::outcomeUnknown when its request had gone out). One set already is replaced meanwhile.
class AnswerDeadline {
public:
    AnswerDeadline(Connection& connection, std::chrono::steady_clock::time_point deadline,
                   std::chrono::milliseconds grace);
    ~AnswerDeadline();
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

private:
    Connection& connection_;
    std::optional<Connection::AnswerBound> outer_;
};

// Begins a transaction; rolls it back on destruction unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& connection) : connection_(connection) { connection_.begin(); }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool done_ = false;
};

// The SQL expression naming the server's lock of a session mark (within the connection's database);
// its one parameter is the mark.
const char* sessionMarkLock();

// Builds "KEY={value};..." with every value braced, so a password holding ';' or '}' stays one value.
std::string connectionString(const std::vector<std::pair<std::string, std::string>>& attributes);

// A table or column name as an identifier in a statement: `name`, a backquote in it doubled. For names
// that come from the database's own lists, never from input.
std::string quoteIdentifier(std::string_view name);

} // namespace zv::odbc
