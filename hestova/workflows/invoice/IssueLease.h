// Who issues an invoice. A program owns the marks it sets whatever happens to its connection, and
// shows that it lives by a lease it renews from the server's clock while it works on one (foodin_issuing).
// A mark whose lease has lapsed may be finished by another clerk.
#pragma once

#include "InvoiceSteps.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace hestova::invoice {

struct LeaseTimes {
    std::chrono::seconds lapse{90};           // a mark without a sign of life this long is left
    std::chrono::milliseconds renewal{15000}; // how often a working program renews its leases
};
// The times in use; tests shorten them.
LeaseTimes& leaseTimes();

// The id of this run of the program, the owner of the marks it sets.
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
    bool lapsed = false; // no sign of life for leaseTimes().lapse
    std::optional<SeenInvoice> seen = {}; // the voucher's invoice as the mark saw it
};
MarkLease leaseOf(const zv::odbc::Params& key, const IssueMark& mark);

// While it exists, renews this program's leases every leaseTimes().renewal on a connection of its own, on
// a thread, so that they stay fresh while the program waits for the tax software or the database.
class LeaseRenewal {
public:
    // untilNoneLeft: it also ends once the program has no mark left.
    explicit LeaseRenewal(bool untilNoneLeft = false);
    ~LeaseRenewal();
    LeaseRenewal(const LeaseRenewal&) = delete;
    LeaseRenewal& operator=(const LeaseRenewal&) = delete;

    bool ended() const;

private:
    void renew();

    const bool untilNoneLeft_;
    const std::function<zv::odbc::Connection()> connect_;
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ = false;
    std::thread thread_;
};

// A mark whose outcome is unknown stays this program's while it runs: its lease is kept fresh until
// the program has no mark left.
void keepLeasesOfMarksLeft();

} // namespace hestova::invoice
