#include "SettlementRecord.h"

#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"

#include <stdexcept>

namespace hestova::workflows {
namespace {

std::string settlementLockName(const zv::odbc::Params& key) {
    return "settle/" + key.at(0).toText() + "/" + key.at(1).toText();
}

} // namespace

const QString kNotWaiting = QStringLiteral("提示：没有该凭证号或者该凭证号已经结算！");

zv::odbc::Params voucherKey(const QString& branch, const QString& number) {
    return {qv(branch), zv::odbc::Value(static_cast<qint64>(number.toLongLong()))};
}

SettlementLock::SettlementLock(const zv::odbc::Params& key) : name_(settlementLockName(key)) {
    held_ = DM->ado.queryText("select get_lock(concat(database(),'/',?), 0)", {name_}) == "1";
    if (held_)
        session_.emplace(DM->ado);
}

void SettlementLock::beforeOutput() {
    bool stillHeld = false;
    try {
        stillHeld =
            DM->ado.queryText("select coalesce(is_used_lock(concat(database(),'/',?)) = connection_id(), 0)",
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

bool SettlementLock::lostBy(const std::exception& error) const {
    if (dynamic_cast<const SettlementStopped*>(&error))
        return true;
    const auto* databaseError = dynamic_cast<const zv::odbc::Error*>(&error);
    return session_ && databaseError && databaseError->connectionLost();
}

bool SettlementLock::heldElsewhere(zv::odbc::Connection& connection, const zv::odbc::Params& key) {
    return connection.queryText(
               "select coalesce(is_used_lock(concat(database(),'/',?)) <> connection_id(), 0)",
               {settlementLockName(key)}) == "1";
}

SettlementLock::~SettlementLock() {
    if (!held_)
        return;
    try {
        DM->ado.queryText("select release_lock(concat(database(),'/',?))", {name_});
    } catch (const std::exception&) {
        // A lost connection has released the lock already.
    }
}

bool settleVoucher(const QString& number,
                   const std::function<bool(const SettlementStatements& settled)>& output) {
    const zv::odbc::Params key = voucherKey(fmMain->Branch, number);
    return output([&] {
        zv::odbc::Params params{qv(fmMain->UserName), qv(fmMain->TerminalMac)};
        params.insert(params.end(), key.begin(), key.end());
        if (DM->ado.exec("update foodin set 流程号=4,flag1=1,结算时间=now(),结算员=?,结算MAC=? "
                         "where 分厂=? and 凭证号=? and 流程号=3",
                         params) != 1)
            throw std::runtime_error(("凭证" + number.trimmed() +
                                      "在结算时被其他终端退回了称重，已经不在等待结算的流程，本次没有结算！")
                                         .toStdString());
        fmWait->SealRecord(number.toLongLong(), 4);
    });
}

} // namespace hestova::workflows
