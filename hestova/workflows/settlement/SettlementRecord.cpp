#include "SettlementRecord.h"

#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "odbc/transaction_retry.h"

#include <stdexcept>

namespace hestova::workflows {
namespace {

// The settlement stamps (time, clerk, terminal) of a voucher waiting at flow state 3, put back as
// they were unless the settlement is kept.
class SettlementStamp {
public:
    explicit SettlementStamp(zv::odbc::Params key) : key_(std::move(key)) {
        zv::odbc::withTransactionRetry(DM->ado, [&](int) {
            stamped_ = false;
            const zv::odbc::ResultSet before =
                DM->ado.query("select 结算时间,结算员,结算MAC from foodin where 分厂=? and 凭证号=? and "
                              "流程号=3 for update",
                              key_);
            if (before.rows.empty())
                return;
            previous_ = before.rows.front();
            zv::odbc::Params params{qv(fmMain->UserName), qv(fmMain->TerminalMac)};
            params.insert(params.end(), key_.begin(), key_.end());
            stamped_ = DM->ado.exec("update foodin set 结算时间=now(),结算员=?,结算MAC=? "
                                    "where 分厂=? and 凭证号=? and 流程号=3",
                                    params) > 0;
        });
    }
    ~SettlementStamp() {
        if (!stamped_ || kept_)
            return;
        try {
            // Also when another terminal took the voucher back meanwhile; never once it is settled.
            zv::odbc::Params params(previous_.begin(), previous_.end());
            params.insert(params.end(), key_.begin(), key_.end());
            params.push_back(qv(fmMain->TerminalMac));
            zv::odbc::withTransactionRetry(DM->ado, [&](int) {
                DM->ado.exec("update foodin set 结算时间=?,结算员=?,结算MAC=? where 分厂=? and 凭证号=? and "
                             "流程号<>4 and 结算MAC=?",
                             params);
            });
        } catch (const std::exception&) {
            // The failure that ends the settlement is reported already.
        }
    }
    SettlementStamp(const SettlementStamp&) = delete;
    SettlementStamp& operator=(const SettlementStamp&) = delete;

    bool stamped() const { return stamped_; }
    void keep() { kept_ = true; }

private:
    zv::odbc::Params key_;
    zv::odbc::Row previous_;
    bool stamped_ = false;
    bool kept_ = false;
};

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

bool settleVoucher(QWidget* owner, const QString& number,
                   const std::function<bool(const SettlementStatements& settled)>& output) {
    const zv::odbc::Params key = voucherKey(fmMain->Branch, number);
    SettlementStamp stamp(key);
    if (!stamp.stamped()) {
        zv::forms::showMessage(owner, kNotWaiting);
        return false;
    }
    const SettlementStatements settled = [&] {
        if (DM->ado.exec("update foodin set 流程号=4,flag1=1 where 分厂=? and 凭证号=? and 流程号=3", key) !=
            1)
            throw std::runtime_error(("凭证" + number.trimmed() +
                                      "在结算时被其他终端退回了称重，已经不在等待结算的流程，本次没有结算！")
                                         .toStdString());
        fmWait->SealRecord(number.toLongLong(), 4);
    };
    if (!output(settled))
        return false;
    stamp.keep();
    return true;
}

} // namespace hestova::workflows
