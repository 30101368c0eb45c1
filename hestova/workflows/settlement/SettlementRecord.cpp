/*
 * Serialises settling one voucher across terminals with a MySQL named lock and wraps a
 * settlement's output in the checks it needs. underSettlementLock fixes the order: complete
 * interrupted earlier outputs, take the lock without waiting, finish an abandoned invoice issue,
 * then run the output with a beforeOutput hook that confirms the lock is still owned.
 * SettlementLock releases in its destructor, so leaving that frame by return or throw frees the
 * lock. settleVoucher refuses vouchers with a negative payable or paid amount.
 */
#include "SettlementRecord.h"

#include "CheckedSave.h"
#include "InboundAmounts.h"
#include "InvoiceSupport.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "forms/dialogs.h"

#include <stdexcept>

namespace hestova::workflows {
namespace {

// For branch A and number 123 this gives "settle/A/123"; kLockName then prefixes the current
// database name, so the same voucher in two databases does not collide.
std::string settlementLockName(const zv::odbc::Params& key) {
    return "settle/" + key.at(0).toText() + "/" + key.at(1).toText();
}

constexpr const char* kLockName = "concat(database(),'/',?)";

// The voucher's amount payable or paid, as the pricing mode reads them, when one is negative (a voucher
// weighed with values it cannot hold); nothing otherwise.
std::optional<QString> negativeAmount(const zv::odbc::Params& key) {
    const bool standard = fmMain->PriceMode == kStandardPriceMode;
    const zv::odbc::ResultSet rows =
        DM->ado.query(standard ? "select 应付款2,实付款2 from v_foodin_rkjs1 where 分厂=? and 凭证号=?"
                               : "select 应付款,实付款 from v_foodin_rkjs1 where 分厂=? and 凭证号=?",
                      key);
    if (rows.rows.empty())
        return std::nullopt;
    const char* names[] = {"应付款", "实付款"};
    // 应付款 is checked before 实付款 and the first negative one is reported; null or non-decimal values
    // are skipped.
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (const auto amount = rows.rows.front().at(i).toDecimal(); amount && amount->isNegative())
            return names[i] + moneyText(*amount) + "元是负数，不能结算！请检查该凭证的水分和单价。";
    return std::nullopt;
}

} // namespace

const QString kNotWaiting = QStringLiteral("提示：没有该凭证号或者该凭证号已经结算！");

zv::odbc::Params voucherKey(const QString& branch, const QString& number) {
    // Branch first, number second, the order of the 分厂=? and 凭证号=? conditions and of the indexes
    // settlementLockName reads; a non-numeric number becomes 0.
    return {qv(branch), zv::odbc::Value(static_cast<qint64>(number.toLongLong()))};
}

// A lock left by a session this program lost is free again here: the connection ends its lost
// sessions before its next statement.
SettlementLock::SettlementLock(const zv::odbc::Params& key) : name_(settlementLockName(key)) {
    // Timeout 0 means no waiting; only a result of "1" counts as acquired, so a lock held
    // elsewhere or an error's NULL leaves held_ false.
    held_ = DM->ado.queryText(std::string("select get_lock(") + kLockName + ",0)", {name_}) == "1";
    if (held_)
        session_.emplace(DM->ado);
}

void SettlementLock::beforeOutput() {
    bool stillHeld = false;
    try {
        // True only while this connection itself owns the lock; a lost connection counts as not
        // held, any other database error propagates.
        stillHeld = DM->ado.queryText(std::string("select coalesce(is_used_lock(") + kLockName +
                                          ") = connection_id(), 0)",
                                      {name_}) == "1";
    } catch (const zv::odbc::Error& error) {
        if (!error.connectionLost())
            throw;
    }
    // What is undone after a stop (a reprint request given back) runs on the connection opened again.
    session_.reset();
    if (!stillHeld)
        throw SettlementStopped();
}

// SettlementStopped is a loss in every case; a lost connection counts only while session_ is set,
// between taking the lock and beforeOutput.
bool SettlementLock::lostBy(const std::exception& error) const {
    if (dynamic_cast<const SettlementStopped*>(&error))
        return true;
    const auto* databaseError = dynamic_cast<const zv::odbc::Error*>(&error);
    return session_ && databaseError && databaseError->connectionLost();
}

bool SettlementLock::heldElsewhere(zv::odbc::Connection& connection, const zv::odbc::Params& key) {
    // A free lock gives NULL, coalesced to 0, so this is true only when another connection holds
    // it.
    return connection.queryText(std::string("select coalesce(is_used_lock(") + kLockName +
                                    ") <> connection_id(), 0)",
                                {settlementLockName(key)}) == "1";
}

std::optional<LockHolder> SettlementLock::holder(const zv::odbc::Params& key) {
    return idleLockHolder(DM->ado, kLockName, {settlementLockName(key)});
}

SettlementLock::~SettlementLock() {
    if (!held_)
        return;
    // Released only when this object took it; a failed release is swallowed so destruction does
    // not throw.
    try {
        DM->ado.queryText(std::string("select release_lock(") + kLockName + ")", {name_});
    } catch (const std::exception&) {
        // Lost with the session, which the connection ends at its next use.
    }
}

std::optional<QString> finishEarlierOutputs() {
    // Invoices are completed before settlement prints; when the invoice step reports an earlier
    // save, the prints wait for a later call.
    try {
        invoice::finishEarlierInvoices();
        fmWait->FinishEarlierSettlementPrints();
    } catch (const EarlierSaveFound& earlier) {
        return "上次开票或结算时与数据库的连接中断，程序刚才核对并完成了那一步：" + earlier.found() + "。";
    } catch (const SaveMayBeStored& away) {
        throw LostSaveMessage(("与数据库的连接中断，还不能核对上次没有完成的开票或结算。请在网络和数据库服务"
                               "器恢复后再试：程序会"
                               "先核对，不会重复开票，也不会重复结算。" +
                               (away.note().isEmpty() ? QString() : "\n" + away.note()))
                                  .toStdString());
    }
    return std::nullopt;
}

bool underSettlementLock(QWidget* owner, const zv::odbc::Params& key, const QString& work,
                         const std::function<bool(const std::function<void()>& beforeOutput)>& output) {
    if (const auto finished = finishEarlierOutputs()) {
        zv::forms::showMessage(owner, *finished + "\n本次没有" + work + "：请核对窗口中的凭证后再试。");
        return false;
    }
    SettlementLock lock(key);
    if (!lock.held()) {
        // A session this program lost may still run its last statement: it holds the lock until then.
        const QString held =
            DM->ado.lostSessions().empty()
                ? QStringLiteral("该凭证正在其他终端结算，请稍后再试！")
                : QStringLiteral("与数据库的连接刚才中断过，中断前的操作还没有结束，请稍后再试！");
        // The most specific reason wins: the own mark held by a lost session, then an invoice
        // being issued by the holder, then the general held text.
        zv::forms::showMessage(
            owner, invoice::ownMarkLockedByLostSession(key, work).value_or(
                       invoice::invoiceBeingIssued(key, SettlementLock::holder(key)).value_or(held)));
        return false;
    }
    // An abandoned issue found here is finished instead of the output; true only when it ended
    // Recorded.
    if (const invoice::AbandonedIssue abandoned = invoice::finishAbandonedIssue(owner, key);
        abandoned != invoice::AbandonedIssue::None)
        return abandoned == invoice::AbandonedIssue::Recorded;
    try {
        return output([&] { lock.beforeOutput(); });
    } catch (const std::exception& error) {
        // Only errors meaning the lock was lost become this message; anything else propagates, the
        // lock being released on the way.
        if (!lock.lostBy(error))
            throw;
        zv::forms::showMessage(owner, "与数据库的连接中断了，本次" + work +
                                          "已经停止，没有打印，也没有开票，请重新" + work + "。");
        return false;
    }
}

bool settleVoucher(QWidget* owner, const QString& number,
                   const std::function<bool(const invoice::InvoiceAlong::Settlement& settlement)>& output) {
    // The amounts are checked for the session branch before any output; output then gets the user
    // name and terminal mac.
    if (const auto problem = negativeAmount(voucherKey(fmMain->Branch, number))) {
        zv::forms::showMessage(owner, *problem);
        return false;
    }
    return output({fmMain->UserName.toStdString(), fmMain->TerminalMac.toStdString()});
}

} // namespace hestova::workflows
