// Settling a weighed inbound voucher, as the settlement and the invoicing window do it.
#pragma once

#include "odbc/connection.h"

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace hestova::workflows {

// The voucher key (branch, number) of a number text.
zv::odbc::Params voucherKey(const QString& branch, const QString& number);

// Held while this terminal settles or invoices a voucher: another terminal is turned away at once
// instead of printing a second voucher or invoice for it.
class SettlementLock {
public:
    explicit SettlementLock(const zv::odbc::Params& key);
    ~SettlementLock();
    SettlementLock(const SettlementLock&) = delete;
    SettlementLock& operator=(const SettlementLock&) = delete;

    bool held() const { return held_; }
    // True while another session holds the lock of the voucher.
    static bool heldElsewhere(zv::odbc::Connection& connection, const zv::odbc::Params& key);

private:
    std::string name_;
    bool held_ = false;
};

// Runs the statements that store the settlement, in the caller's transaction.
using SettlementStatements = std::function<void()>;

// Settles the session branch's voucher while it waits at flow state 3: stamps it (time, clerk,
// terminal) and lets `output` print or invoice it, handing it the statements that store flow state
// 4, the upload mark and the seal (they throw when the voucher has left flow state 3 meanwhile). The
// stamps are put back unless output succeeds. False (with "没有该凭证号或者该凭证号已经结算" shown when
// the voucher is not waiting) when nothing was settled.
bool settleVoucher(QWidget* owner, const QString& number,
                   const std::function<bool(const SettlementStatements& settled)>& output);

// The message of a voucher that does not wait for the step.
extern const QString kNotWaiting;

} // namespace hestova::workflows
