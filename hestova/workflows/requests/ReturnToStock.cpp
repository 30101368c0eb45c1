/*
 * Builds a window's checked save for returns to stock and runs one return through it. The write
 * step locks the outbound voucher row and stops when the row is gone or its f5 is already set.
 * Otherwise it draws a new voucher number, inserts the copy and marks the original. The lookup
 * handed to CheckedSave finds a copy whose answer was lost by the columns it wrote and names its
 * number. When the write step never ran, the new number is read back from the copy that points to
 * the voucher.
 */
#include "ReturnToStock.h"

#include "TextForms.h"
#include "VoucherNumbering.h"
#include "odbc/transaction_retry.h"

namespace hestova::workflows {

CheckedSave returnToStockSave(zv::odbc::Connection& connection) {
    return CheckedSave("退库/foodout", connection,
                       [&connection](const CheckedSave::Written& written, bool) -> std::optional<QString> {
                           const auto copy = findWrittenRow(connection, "foodout", "流水号", written);
                           if (!copy)
                               return std::nullopt;
                           return "退库凭证号" + textOf(copy->rows[0].at(*copy->columnIndex("凭证号")));
                       });
}

ReturnResult returnToStock(CheckedSave& save, zv::odbc::Connection& connection, const VoucherRef& voucher,
                           const QString& user) {
    const VoucherCounter& counter = outboundFlow().counter;
    std::optional<ReturnResult> result; // none when an earlier return whose answer was lost is found
    save.run(
        [&](int) -> CheckedSave::Written {
            // Reset on every attempt, so a rerun attempt does not keep the outcome of an earlier
            // one.
            result = ReturnResult{};
            // "for update" holds the row until commit, so two returns of one voucher cannot both
            // find f5 empty.
            const zv::odbc::ResultSet mark =
                connection.query("select f5 from foodout where 分厂=? and 凭证号=? for update",
                                 {qv(voucher.branch), voucher.number});
            if (mark.rows.empty()) {
                result->outcome = ReturnOutcome::VoucherGone;
                return {};
            }
            if (!mark.rows.front().at(0).isNull()) {
                result->outcome = ReturnOutcome::AlreadyReturned;
                return {};
            }
            result->newNumber = NextVoucherNo(counter, voucher.branch);
            // The select lists 毛重 before 皮重, swapping the two weights, sets 流程号 to 1 and puts the
            // returned voucher's 凭证号 into the copy's f5; the new number is the last parameter.
            connection.exec(
                "insert into foodout(分厂,原粮品名,收购性质,目的地,接货人,接货人电话,司机姓名,司机身份证,"
                "司机驾驶证,水分,容重,等级,杂质,司机电话,车马标志,车牌号,皮重,毛重,流程号,录入员,"
                "凭证录入时间,f5,"
                "凭证号) select "
                "分厂,原粮品名,收购性质,目的地,接货人,接货人电话,司机姓名,司机身份证,司机驾驶证,"
                "水分,容重,等级,杂质,司机电话,车马标志,车牌号,毛重,皮重,1,?,now(),凭证号,? from foodout "
                "where 分厂=? and 凭证号=?",
                {qv(user), result->newNumber, qv(voucher.branch), voucher.number});
            const qint64 copy = connection.lastInsertId();
            // "f5 is null" is checked again under the lock. flag1 becomes 1 once the voucher's
            // flow state has reached the last weighing state; otherwise it is kept.
            connection.exec("update foodout set f5=凭证号,flag1=case when 流程号>=? then 1 else flag1 end "
                            "where 分厂=? and 凭证号=? and f5 is null",
                            {outboundFlow().lastWeighingState(), qv(voucher.branch), voucher.number});
            // These written columns are what the lost-answer lookup above matches on.
            return writtenRow(connection, "foodout", "流水号", copy,
                              {"分厂", "凭证号", "f5", "录入员", "凭证录入时间"});
        },
        {.retryOnDuplicateKey = true, .serializeOn = "foodout/" + voucher.branch.toStdString()});
    // The copy is the row whose f5 names the returned voucher but whose own number differs, since
    // after marking the original holds f5 = 凭证号. When no copy is found, the number is 0.
    if (!result)
        result =
            ReturnResult{ReturnOutcome::Returned,
                         connection
                             .queryValue("select 凭证号 from foodout where 分厂=? and f5=? and 凭证号<>f5",
                                         {qv(voucher.branch), voucher.number})
                             .value_or(zv::odbc::Value())
                             .toInteger()
                             .value_or(0)};
    return *result;
}

} // namespace hestova::workflows
