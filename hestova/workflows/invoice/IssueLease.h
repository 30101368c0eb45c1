// Who issues an invoice. A program owns the marks it sets whatever happens to its connection, and
// shows that it lives by a lease it renews from the server's clock while it works on one (foodin_issuing).
// A mark whose lease has lapsed may be finished by another clerk.
#pragma once

#include "InvoiceSteps.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace hestova::invoice {

struct LeaseTimes {
    std::chrono::seconds lapse{90};           // a mark without a sign of life this long is left
    std::chrono::milliseconds renewal{15000}; // how often a working program renews its leases
};
// The times in use; tests shorten them.
LeaseTimes& leaseTimes();

// The id of this run of the program, the owner of the marks it sets. A run of this computer tells by it
// that another has ended (UnresolvedSaves::thisRun).
const std::string& programId();

// The voucher's invoice as it is now; to be read in the transaction that changes it.
SeenInvoice voucherInvoice(const zv::odbc::Params& key);

// Sets the lease of a mark just written, owned by this program (in the mark's transaction).
void takeLease(const InvoiceStep& step);
// Drops the lease of a finished mark.
void dropLease(const InvoiceStep& step);

// What the lease of a mark tells.
struct MarkLease {
    bool ours = false;   // set by this run of the program
    QString lastSign;    // server time of the last sign of life (the mark's start without a lease)
    bool lapsed = false; // no sign of life for leaseTimes().lapse, or its run has ended
    bool ended = false;  // set by a run of this computer that has ended
    QString lapsesAt;    // server time at which it lapses unless renewed
    std::optional<SeenInvoice> seen = {}; // the voucher's invoice as the mark saw it
    SeenLease row = {};                   // the lease row as read (empty without one)

    bool anotherProgramsLive() const { return !ours && !lapsed; }
};
MarkLease leaseOf(const zv::odbc::Params& key, const IssueMark& mark);

// Makes the lapsed mark of another program that the step finishes (its lease as seen: takenOver) this
// program's, in a transaction of its own, while its lease row holds what was seen; from then on its
// lease is kept fresh until the program has no mark left. False when that program answered since.
bool takeOver(const InvoiceStep& step);

// While it exists, renews this program's leases every leaseTimes().renewal on a connection of its own, on
// a thread, so that they stay fresh while the program waits for the tax software or the database.
class LeaseRenewal {
public:
    // untilNoneLeft: it also ends once the program has no mark left.
    explicit LeaseRenewal(bool untilNoneLeft = false);
    // Waits for the thread a bounded time: one that is still in a statement is left to end on its own.
    ~LeaseRenewal();
    LeaseRenewal(const LeaseRenewal&) = delete;
    LeaseRenewal& operator=(const LeaseRenewal&) = delete;

    // A mark to renew was just left: a look for none left that began before does not end the renewal.
    // False when it has ended already.
    bool goOn();

private:
    struct State;
    static void renew(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

// A mark whose outcome is unknown stays this program's while it runs: its lease is kept fresh until
// the program has no mark left.
void keepLeasesOfMarksLeft();

} // namespace hestova::invoice
