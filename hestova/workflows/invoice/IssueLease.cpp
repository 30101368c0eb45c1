/*
 * Keeps one lease row per invoice mark in foodin_issuing, keyed by branch, voucher, mark type,
 * invoice asked for and terminal, and stamped with the server's now() and the id of the run that
 * owns it. takeLease writes the row inside the mark's transaction. leaseOf reads it to tell
 * whether the mark is this run's, lapsed, or left by a run that has ended. takeOver moves a lapsed
 * row to this run only while it still holds what leaseOf saw. A background LeaseRenewal refreshes
 * every row this run owns, and keepLeasesOfMarksLeft keeps one running until none are left.
 */
#include "IssueLease.h"

#include "TDM.h"
#include "TextForms.h"
#include "UnresolvedSaves.h"
#include "odbc/transaction_retry.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace hestova::invoice {
namespace {

// The lease row of a mark, by the mark's key.
const std::string kLeaseRow = "分厂=? and 凭证号=? and 类型=? and 打印字符串=? and MAC=?";

// The order matches the placeholders of kLeaseRow: branch and voucher from the key's first two
// values, then type, asked string and terminal.
zv::odbc::Params leaseKey(const InvoiceStep& step) {
    return {step.key.at(0), step.key.at(1), qv(step.mark.type), qv(step.mark.asked), qv(step.mark.terminal)};
}

// A renewal waits at most this long for the server, so that the end of the work waits no longer.
constexpr std::chrono::seconds kRenewalBound{5};

} // namespace

// A function-local static, so tests can shorten the times before first use and every reader shares
// the same values.
LeaseTimes& leaseTimes() {
    static LeaseTimes times;
    return times;
}

// Computed once per process, so every lease row this run writes carries the same owner text that
// leaseOf and the renewal compare against.
const std::string& programId() {
    static const std::string id = UnresolvedSaves::thisRun().toStdString();
    return id;
}

// The row is locked for update, so the caller's transaction sees it unchanged until commit; NULL
// columns come back as empty text, and a missing voucher yields an empty SeenInvoice.
SeenInvoice voucherInvoice(const zv::odbc::Params& key) {
    const zv::odbc::ResultSet rows =
        DM->ado.query("select coalesce(发票号,''),coalesce(发票代码,''),coalesce(cast(开票状态 as char),'') "
                      "from foodin where 分厂=? and 凭证号=? for update",
                      key);
    if (rows.rows.empty())
        return {};
    const zv::odbc::Row& row = rows.rows.front();
    return {textOf(row.at(0)), textOf(row.at(1)), textOf(row.at(2))};
}

// An empty seen state is stored as SQL NULL; leaseOf turns it back into empty text. The lease is
// stamped with the server's now(), so lapse is measured on one clock only.
void takeLease(const InvoiceStep& step) {
    const SeenInvoice& seen = step.mark.seen.value_or(SeenInvoice{});
    zv::odbc::Params values = leaseKey(step);
    for (const zv::odbc::Value& value : {zv::odbc::Value(programId()), qv(seen.number), qv(seen.code),
                                         seen.state.isEmpty() ? zv::odbc::Value() : qv(seen.state)})
        values.push_back(value);
    DM->ado.exec("replace into foodin_issuing (分厂,凭证号,类型,打印字符串,MAC,程序,原发票号,原发票代码,"
                 "原开票状态,租约) values (?,?,?,?,?,?,?,?,?,now())",
                 values);
}

void dropLease(const InvoiceStep& step) {
    DM->ado.exec("delete from foodin_issuing where " + kLeaseRow, leaseKey(step));
}

// Lapse is decided on the server: with a lapse of 90 s and a lease of 10:00:00, lapsesAt is
// 10:01:30 and lapsed is "1" from then on. With no lease row, the mark's own start is taken as the
// last sign, and ours stays false.
MarkLease leaseOf(const zv::odbc::Params& key, const IssueMark& mark) {
    const zv::odbc::Value lapse = static_cast<qint64>(leaseTimes().lapse.count());
    const zv::odbc::ResultSet rows =
        DM->ado.query("select 程序,cast(租约 as char),timestampdiff(second,租约,now())>=?,"
                      "cast(租约 + interval ? second as char),原发票号,原发票代码,"
                      "coalesce(cast(原开票状态 as char),'') from foodin_issuing where " +
                          kLeaseRow,
                      {lapse, lapse, key.at(0), key.at(1), qv(mark.type), qv(mark.asked), qv(mark.terminal)});
    if (rows.rows.empty()) {
        const zv::odbc::ResultSet since =
            DM->ado.query("select timestampdiff(second,?,now())>=?,cast(? + interval ? second as char)",
                          {qv(mark.since), lapse, qv(mark.since), lapse});
        const zv::odbc::Row& row = since.rows.front();
        return {.lastSign = mark.since, .lapsed = textOf(row.at(0)) == "1", .lapsesAt = textOf(row.at(1))};
    }
    const zv::odbc::Row& row = rows.rows.front();
    const QString owner = textOf(row.at(0));
    MarkLease lease{.ours = owner.toStdString() == programId(),
                    .lastSign = textOf(row.at(1)),
                    .lapsed = textOf(row.at(2)) == "1",
                    .lapsesAt = textOf(row.at(3)),
                    .seen = SeenInvoice{textOf(row.at(4)), textOf(row.at(5)), textOf(row.at(6))}};
    // A mark of an ended run of this computer counts as lapsed at once, without waiting out the
    // lapse; this run's own marks are never counted as ended.
    lease.ended = !lease.ours && UnresolvedSaves::waitingProgram(owner) == UnresolvedSaves::Waiting::Ended;
    lease.lapsed = lease.lapsed || lease.ended;
    // takeOver later compares owner and lease text exactly against this snapshot.
    lease.row = SeenLease{owner, lease.lastSign};
    return lease;
}

// Compare-and-set in a retried transaction: taken is assigned anew on each attempt. With no row,
// it is taken only if the step saw none either. Otherwise it is taken only if owner and lease are
// unchanged, since any renewal by the old owner alters 租约. Renewal starts after the transaction.
bool takeOver(const InvoiceStep& step) {
    bool taken = false;
    zv::odbc::withTransactionRetry(DM->ado, [&](int) {
        const zv::odbc::ResultSet rows = DM->ado.query(
            "select 程序,cast(租约 as char) from foodin_issuing where " + kLeaseRow + " for update",
            leaseKey(step));
        if (rows.rows.empty()) {
            taken = step.takenOver == SeenLease{};
            if (taken)
                takeLease(step);
            return;
        }
        taken = SeenLease{textOf(rows.rows.front().at(0)), textOf(rows.rows.front().at(1))} == step.takenOver;
        if (taken) {
            zv::odbc::Params values{zv::odbc::Value(programId())};
            for (const zv::odbc::Value& value : leaseKey(step))
                values.push_back(value);
            DM->ado.exec("update foodin_issuing set 程序=?,租约=now() where " + kLeaseRow, values);
        }
    });
    if (taken)
        keepLeasesOfMarksLeft();
    return taken;
}

// Shared by the object and its thread through a shared_ptr, so a detached thread still has valid
// state after the object is gone.
struct LeaseRenewal::State {
    explicit State(bool untilNoneLeft)
        : untilNoneLeft(untilNoneLeft), connect(DM->AnotherConnection(kRenewalBound)), program(programId()),
          every(leaseTimes().renewal) {}

    const bool untilNoneLeft;
    const std::function<zv::odbc::Connection()> connect;
    const std::string program;
    const std::chrono::milliseconds every;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    bool finished = false;
    unsigned requests = 0; // goOn calls

    bool stopping() {
        const std::lock_guard lock(mutex);
        return stopped;
    }
};

// thread_ is declared after state_, so the state exists before the thread's lambda copies it.
LeaseRenewal::LeaseRenewal(bool untilNoneLeft)
    : state_(std::make_shared<State>(untilNoneLeft)), thread_([state = state_] { renew(state); }) {}

// The wait is bounded at 6 s, one second beyond the connection bound, so a statement in flight
// should have ended by then; a thread still running is detached.
LeaseRenewal::~LeaseRenewal() {
    std::unique_lock lock(state_->mutex);
    state_->stopped = true;
    state_->changed.notify_all();
    const bool finished = state_->changed.wait_for(lock, kRenewalBound + std::chrono::seconds(1),
                                                   [this] { return state_->finished; });
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach(); // it keeps its state and ends after its statement
}

// Once stopped, this returns false and the caller must start a new renewal. The counter lets renew
// notice a mark added while its emptiness check was running.
bool LeaseRenewal::goOn() {
    const std::lock_guard lock(state_->mutex);
    if (state_->stopped)
        return false;
    ++state_->requests;
    return true;
}

// Each turn waits `every` unless stopped. It then works without the mutex, so goOn and the
// destructor never wait on the server. stopping() is checked between statements, and failures are
// ignored until the next turn.
void LeaseRenewal::renew(const std::shared_ptr<State>& state) {
    std::optional<zv::odbc::Connection> connection;
    std::unique_lock lock(state->mutex);
    while (!state->changed.wait_for(lock, state->every, [&] { return state->stopped; })) {
        const unsigned asked = state->requests;
        lock.unlock();
        bool noneLeft = false;
        try {
            if (!connection && !state->stopping())
                connection.emplace(state->connect());
            if (connection && !state->stopping())
                connection->exec("update foodin_issuing set 租约=now() where 程序=?", {state->program});
            noneLeft = connection && state->untilNoneLeft && !state->stopping() &&
                       connection->queryText("select count(*) from foodin_issuing where 程序=?",
                                             {state->program}) == "0";
        } catch (const std::exception&) {
            // The server is out of reach: renewed at the next turn, the connection opened again then.
        }
        lock.lock();
        // A mark left while it looked may not have been seen: it goes on then.
        state->stopped = state->stopped || (noneLeft && state->requests == asked);
    }
    // The loop exits with the mutex held, so the destructor's predicate sees finished
    // consistently.
    state->finished = true;
    state->changed.notify_all();
}

// One renewal per process; it is replaced when absent or already stopped. Replacing it destroys
// the old one, whose thread has already ended.
void keepLeasesOfMarksLeft() {
    static std::unique_ptr<LeaseRenewal> renewal;
    if (!renewal || !renewal->goOn())
        renewal = std::make_unique<LeaseRenewal>(true);
}

} // namespace hestova::invoice
