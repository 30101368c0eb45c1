// Settling a weighed inbound voucher, as the settlement and the invoicing window do it.
#pragma once

#include "InvoiceRequest.h"
#include "LockHolder.h"
#include "odbc/connection.h"

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

class QWidget;

namespace hestova::workflows {

// The voucher key (branch, number) of a number text.
zv::odbc::Params voucherKey(const QString& branch, const QString& number);

// Held while this terminal settles or invoices a voucher: another terminal is turned away at once
// instead of printing a second voucher or invoice for it. The lock lives in the session: until the
// output the connection is not opened again after a drop, which ends the settlement instead. A lock
// left on the server by a session this program lost goes when the connection ends that session, at
// its next use.
class SettlementLock {
public:
    explicit SettlementLock(const zv::odbc::Params& key);
    ~SettlementLock();
    SettlementLock(const SettlementLock&) = delete;
    SettlementLock& operator=(const SettlementLock&) = delete;

    bool held() const { return held_; }
    // Just before the voucher is printed or invoiced: throws SettlementStopped unless this session
    // still holds the lock. From then on a drop is mended by opening the connection again, as what
    // goes with the output must be stored.
    void beforeOutput();
    // True when `error` tells that the lock was lost before the output.
    bool lostBy(const std::exception& error) const;
    // True while another session holds the lock of the voucher.
    static bool heldElsewhere(zv::odbc::Connection& connection, const zv::odbc::Params& key);
    // The idle session that holds the lock of the voucher (idleLockHolder).
    static std::optional<LockHolder> holder(const zv::odbc::Params& key);

private:
    std::string name_;
    bool held_ = false;
    std::optional<zv::odbc::SessionScope> session_;
};

// Finishes the invoices and settlement prints whose answer this program lost (kept across windows and
// restarts): what it finished, told for the clerk, or nothing; throws while the server is out of reach.
std::optional<QString> finishEarlierOutputs();

// Finishes first the invoices and settlement prints whose answer this program lost (one finished stops
// the press, told), then, under the voucher's SettlementLock, an invoice whose program ended while it
// was being issued (invoice::finishAbandonedIssue), then runs `output` of the voucher (its settlement,
// invoice or settlement reprint, named by `work`); output runs beforeOutput just before it prints or
// invoices. Another terminal's lock turns it away, and a lock lost with the connection before the output
// stops it, both told in a box on `owner`. True when output succeeded.
bool underSettlementLock(QWidget* owner, const zv::odbc::Params& key, const QString& work,
                         const std::function<bool(const std::function<void()>& beforeOutput)>& output);

// The lock of the voucher went with a dropped connection before anything was printed or invoiced.
class SettlementStopped : public std::runtime_error {
public:
    SettlementStopped() : std::runtime_error("the settlement lock was lost") {}
};

// Settles the session branch's voucher waiting at flow state 3, unless its amount payable or paid is
// negative (told in a box on `owner`): `output` prints or invoices it and stores the settlement it is
// handed (stamps of this clerk and terminal, flow state 4, the upload mark and the seal) in the
// transaction that records the print or the invoice (invoice::storeSettlement, which throws when the
// voucher has left flow state 3 meanwhile): nothing of the settlement is stored unless all of it is.
// True when output succeeded.
bool settleVoucher(QWidget* owner, const QString& number,
                   const std::function<bool(const invoice::InvoiceAlong::Settlement& settlement)>& output);

// The message of a voucher that does not wait for the step.
extern const QString kNotWaiting;

} // namespace hestova::workflows
