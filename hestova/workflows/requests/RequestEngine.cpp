/*
 * Carries out requests and their decisions against a voucher table and its request log table.
 * addRequest writes a request inside a CheckedSave that can find a row whose commit answer was
 * lost. Deletions and decisions run in withTransactionRetry. A decision locks the pending log row
 * and then the voucher row, checks the kind's rule again against the current flow state, updates
 * the voucher and closes the log row, all in one transaction, so two approvers cannot both apply
 * it. Quality changes are checked when requested (refusedValue) and again when approved
 * (applyChanges), both through valueProblem against the column's real type.
 */
#include "RequestEngine.h"

#include "RequestText.h"
#include "SettlementRecord.h"
#include "TextForms.h"
#include "VoucherKinds.h"
#include "VoucherRanges.h"
#include "decimal/decimal.h"
#include "odbc/transaction_retry.h"

namespace hestova::workflows {
namespace {

std::string sql(const QString& text) {
    return text.toStdString();
}

// Key parameters in the order every statement here binds them: 分厂, then 凭证号.
zv::odbc::Params keyOf(const VoucherRef& voucher) {
    return {qv(voucher.branch), zv::odbc::Value(voucher.number)};
}

// The range of a whole-number column by its ODBC type; nothing for a type without a known range.
std::optional<std::pair<long long, long long>> integerRange(int sqlType) {
    switch (sqlType) {
    case -6: // SQL_TINYINT
        return std::pair{-128LL, 127LL};
    case 5: // SQL_SMALLINT
        return std::pair{-32768LL, 32767LL};
    case 4: // SQL_INTEGER
        return std::pair{-2147483648LL, 2147483647LL};
    default:
        return std::nullopt;
    }
}

// Whether a decimal column of `precision` digits with `scale` places holds the value once rounded.
bool fitsDecimal(const zv::Decimal& value, std::size_t precision, int scale) {
    // A precision of 0, or one not above the scale, leaves no integer digits to check and is
    // accepted, as is a limit that fails to parse. With precision 5 and scale 2 the limit is 1000:
    // 999.994 rounds to 999.99 and fits, while 999.995 rounds to 1000.00 and does not.
    if (precision == 0 || static_cast<int>(precision) <= scale)
        return true;
    const zv::Decimal rounded = value.round(scale, zv::RoundingMode::HalfAwayFromZero);
    const auto limit = zv::Decimal::parse("1" + std::string(precision - scale, '0'));
    return !limit || (rounded.isNegative() ? -rounded : rounded) < *limit;
}

// Why the column would refuse the value (the texts the entry window shows, naming it `name`), or
// nothing. An empty value stores NULL.
std::optional<QString> valueProblem(const zv::odbc::Column& column, const QString& name,
                                    const QString& value) {
    const QString columnName = QString::fromStdString(column.name);
    const QString trimmed = value.trimmed();
    switch (column.kind) {
    case zv::odbc::ValueKind::Text:
        // Length counts code points (toUcs4) of the untrimmed value, so a character outside the
        // basic plane counts once; a size of 0 sets no limit.
        if (column.size > 0 && static_cast<std::size_t>(value.toUcs4().size()) > column.size)
            return QString("“%1”的内容太长！").arg(name);
        return std::nullopt;
    case zv::odbc::ValueKind::Integer: {
        // A blank number stores NULL, so it passes.
        if (trimmed.isEmpty())
            return std::nullopt;
        bool ok = false;
        // toLongLong refuses text such as 3.5. The number is then checked against the ODBC type
        // range, and last against rangeProblem's rules for the column.
        const long long number = trimmed.toLongLong(&ok);
        if (!ok)
            return QString("“%1”必须是整数！").arg(name);
        const auto range = integerRange(column.sqlType);
        if (range && (number < range->first || number > range->second))
            return QString("“%1”的数值超出范围！").arg(name);
        return rangeProblem(columnName, trimmed, name);
    }
    case zv::odbc::ValueKind::Decimal:
    case zv::odbc::ValueKind::Float: {
        if (trimmed.isEmpty())
            return std::nullopt;
        const auto number = zv::Decimal::parse(trimmed.toStdString());
        if (!number)
            return QString("“%1”必须是数字！").arg(name);
        // A Float column needs only a parsable number; a Decimal must also fit its precision and
        // scale.
        if (column.kind == zv::odbc::ValueKind::Decimal && !fitsDecimal(*number, column.size, column.scale))
            return QString("“%1”的数值超出范围！").arg(name);
        return rangeProblem(columnName, trimmed, name);
    }
    // Other kinds, such as dates, are not checked here.
    default:
        return std::nullopt;
    }
}

} // namespace

struct RequestEngine::PendingRequest {
    qint64 id = 0;
    VoucherRef voucher;
    QString kindName;
    QString text;
};

// Refuses the first column outside the profile's changeable lists before any query runs. Otherwise
// it reads the named columns' shape with a query that matches no row, and checks each new value
// against its column. Shape and changes line up by index because the select lists the columns in
// the order of `changes`. An empty list refuses nothing.
std::optional<RefusedValue> RequestEngine::refusedValue(const std::vector<ColumnChange>& changes) {
    QStringList columns;
    for (const ColumnChange& change : changes) {
        if (!profile_.mayChange(change.column))
            return RefusedValue{change.column, "“" + profile_.fieldLabel(change.column) + "”不允许修改！"};
        columns << change.column;
    }
    if (columns.isEmpty())
        return std::nullopt;
    const zv::odbc::ResultSet shape =
        connection_.query(sql(QString("select %1 from %2 where 1=0").arg(columns.join(','), table())));
    for (std::size_t i = 0; i < changes.size() && i < shape.columns.size(); ++i)
        if (const auto problem =
                valueProblem(shape.columns[i], profile_.fieldLabel(changes[i].column), changes[i].newValue))
            return RefusedValue{changes[i].column, *problem};
    return std::nullopt;
}

// Writes a pending log row and sets the voucher's request column to 申请 in one save. It returns
// addRequest's note, which is empty unless a lost earlier save of this window stored other text.
QString RequestEngine::submit(const VoucherRef& voucher, RequestKind kind, const QString& text,
                              const QString& user) {
    return addRequest(voucher, kind, "申请", text, user, [&] {
        connection_.exec(sql(QString("update %1 set %2='申请' where 分厂=? and 凭证号=?")
                                 .arg(table(), QString::fromUtf8(requestColumn(kind)))),
                         keyOf(voucher));
    });
}

// Logs a request already approved, with the kind's name as its text, and marks the voucher 批准.
// flag1 becomes 1 once the voucher has reached the last weighing state and otherwise keeps its
// value. The parameters bind that state first, then the key.
void RequestEngine::approveOwn(const VoucherRef& voucher, RequestKind kind, const QString& user) {
    (void)addRequest(voucher, kind, "批准", requestKindName(kind), user, [&] {
        zv::odbc::Params params{profile_.lastWeighingState()};
        const zv::odbc::Params key = keyOf(voucher);
        params.insert(params.end(), key.begin(), key.end());
        connection_.exec(
            sql(QString("update %1 set %2='批准',flag1=case when 流程号>=? then 1 else flag1 end "
                        "where 分厂=? and 凭证号=?")
                    .arg(table(), QString::fromUtf8(requestColumn(kind)))),
            params);
    });
}

// A request row in `state` (批准: decided by the user at once) with the voucher's mark, in one
// transaction. A save whose answer was lost is looked for by the row's 编号 together with what only it
// wrote there before it may add the row again.
QString RequestEngine::addRequest(const VoucherRef& voucher, RequestKind kind, const char* state,
                                  const QString& text, const QString& user,
                                  const std::function<void()>& mark) {
    // One CheckedSave per (state, kind) pair, created on first use and then reused, so a later
    // call can find an earlier lost save of the same pair; offerToFindOut walks all of them.
    auto [save, added] = saves_.try_emplace(
        {state, kind}, "申请/" + requestTable(), connection_,
        [this](const CheckedSave::Written& written, bool own) { return findRequest(written, own); });
    // findRequest reads these during run(), so they are set first; storedOtherText_ is also what
    // this method returns.
    typedText_ = text;
    storedOtherText_.clear();
    save->second.run([&](int) -> CheckedSave::Written {
        // An approved row records the user as approver, with a time. A pending row gets NULL for
        // both, because the if(? is null,…) sees the same value bound as 审批人.
        const bool decided = QString(state) == "批准";
        const zv::odbc::Value asker = decided ? qv(user) : zv::odbc::Value();
        connection_.exec(
            sql(QString("insert into %1(分厂,凭证号,功能描述,申请人,申请内容,申请时间,状态,审批人,审批时间) "
                        "values (?,?,?,?,?,now(),?,?,if(? is null,null,now()))")
                    .arg(requestTable())),
            {qv(voucher.branch), voucher.number, qv(requestKindName(kind)), qv(user), qv(text), state, asker,
             asker});
        // The new row's 编号 and the listed columns, as stored, form the Written that findRequest
        // matches when an answer is lost.
        const qint64 id = connection_.lastInsertId();
        mark();
        return writtenRow(connection_, requestTable(), "编号", id,
                          {"分厂", "凭证号", "功能描述", "申请人", "申请内容", "申请时间"});
    });
    return storedOtherText_;
}

// The request a lost save added, by its 编号, voucher, kind, asker, text and the time the server gave it
// (another terminal's request may take a 编号 handed out again within the same second): named by its
// voucher and kind. This window's own, stored with other text than typed now, is told.
std::optional<QString> RequestEngine::findRequest(const CheckedSave::Written& written, bool own) {
    // When no row matches the saved 编号 and values, nothing is returned.
    const auto row = findWrittenRow(connection_, requestTable(), "编号", written);
    if (!row)
        return std::nullopt;
    const auto field = [&](const char* column) {
        return textOf(row->rows[0].at(*row->columnIndex(column)));
    };
    const QString found = QString("凭证号%1的申请“%2”").arg(field("凭证号"), field("功能描述"));
    // The note is set only for this window's own lost save, and only when the stored text differs
    // from the text typed this time; addRequest then returns it to the caller.
    if (own && field("申请内容") != typedText_)
        storedOtherText_ = QString("%1已经按第一次提交的内容保存，与本次的内容不同：\n已保存：%2\n本次：%3\n"
                                   "本次的内容没有保存；如需修改，请在这次申请处理之后再提出申请。")
                               .arg(found, field("申请内容"), typedText_);
    return found;
}

void RequestEngine::offerToFindOut(QWidget* window) {
    for (auto& [key, save] : saves_)
        hestova::offerToFindOut(window, save);
}

bool RequestEngine::deleteVoucher(const VoucherRef& voucher, const QString& logText, const QString& user,
                                  bool anyFlowState) {
    bool deleted = false;
    // The deletion, its log row and the rejection of pending requests run in one retried
    // transaction; nothing is logged when no row was deleted.
    zv::odbc::withTransactionRetry(connection_, [&](int) {
        // Unless anyFlowState is set, only vouchers at flow state 2 or below (NULL counts as 0)
        // are deleted; a voucher at state 3 is kept and false is returned.
        deleted = connection_.exec(sql(QString("delete from %1 where 分厂=? and 凭证号=? and "
                                               "(coalesce(流程号,0)<=2 or ?=1)")
                                           .arg(table())),
                                   {qv(voucher.branch), voucher.number, anyFlowState ? 1 : 0}) > 0;
        if (!deleted)
            return;
        // Logged as already approved, with the user as both asker and approver.
        connection_.exec(
            sql(QString("insert into %1(分厂,凭证号,功能描述,状态,申请人,申请内容,申请时间,审批人,审批时间) "
                        "values (?,?,?,'批准',?,?,now(),?,now())")
                    .arg(requestTable())),
            {qv(voucher.branch), voucher.number, qv(kDeletionKind), qv(user), qv(logText), qv(user)});
        // Every pending request of the deleted voucher is closed as rejected by the same user.
        connection_.exec(sql(QString("update %1 set 状态='拒绝',审批人=?,审批时间=now() "
                                     "where 分厂=? and 凭证号=? and 状态='申请'")
                                 .arg(requestTable())),
                         {qv(user), qv(voucher.branch), voucher.number});
    });
    return deleted;
}

std::optional<RequestEngine::PendingRequest> RequestEngine::lockPending(qint64 requestId) {
    // Locks the row with for update, and only while it is still pending, so a request another
    // transaction decided first yields nothing.
    const zv::odbc::ResultSet rows = connection_.query(
        sql(QString("select 分厂,凭证号,功能描述,申请内容 from %1 where 编号=? and 状态='申请' for update")
                .arg(requestTable())),
        {requestId});
    if (rows.rows.empty())
        return std::nullopt;
    const zv::odbc::Row& row = rows.rows.front();
    return PendingRequest{requestId,
                          {textOf(row.at(0)), row.at(1).toInteger().value_or(0)},
                          textOf(row.at(2)),
                          textOf(row.at(3))};
}

// The 状态='申请' guard leaves a row that is already closed untouched.
void RequestEngine::close(qint64 requestId, const char* state, const QString& approver) {
    connection_.exec(sql(QString("update %1 set 状态=?,审批人=?,审批时间=now() where 编号=? and 状态='申请'")
                             .arg(requestTable())),
                     {state, qv(approver), requestId});
}

DecisionResult RequestEngine::decide(qint64 requestId,
                                     const std::function<DecisionResult(const PendingRequest&)>& decision) {
    DecisionResult result;
    // lockPending and the decision share one transaction. A request that is no longer pending
    // gives AlreadyDecided without calling the decision. On a retry the lambda runs again and
    // overwrites the result.
    zv::odbc::withTransactionRetry(connection_, [&](int) {
        const auto request = lockPending(requestId);
        result =
            request ? decision(*request) : DecisionResult{Decision::AlreadyDecided, "该申请已经处理过了！"};
    });
    return result;
}

DecisionResult RequestEngine::approve(qint64 requestId, const QString& approver,
                                      bool freeStateReserveUnloading) {
    return decide(requestId, [&](const PendingRequest& request) -> DecisionResult {
        // An unknown kind, or a settlement reprint outside inbound, is refused before the voucher
        // is read.
        const auto kind = requestKindNamed(request.kindName);
        if (!kind || (*kind == RequestKind::SettlementReprint && !profile_.inbound))
            return {Decision::Refused, "不能批准的申请类型：" + request.kindName};
        const zv::odbc::ResultSet voucher = connection_.query(
            sql(QString("select * from %1 where 分厂=? and 凭证号=? for update").arg(table())),
            keyOf(request.voucher));
        // A missing voucher closes the request as rejected, and this commits with the transaction.
        if (voucher.rows.empty()) {
            close(requestId, "拒绝", approver);
            return {Decision::VoucherGone, "凭证已经不存在，该申请已关闭！"};
        }
        // A NULL or non-integer 流程号 counts as 0.
        const int flowState =
            static_cast<int>(voucher.rows.front().at(*voucher.columnIndex("流程号")).toInteger().value_or(0));
        QString refusal;
        QString set;
        switch (*kind) {
        case RequestKind::GrossReweigh:
            if (flowState != profile_.grossReweighAt())
                refusal = "凭证已经不在可以重检复称的流程！";
            // An approved reweigh sets the voucher back to the stage's stateBefore, so that
            // weighing can be done again.
            set = QString("流程号=%1,是否重新毛重='批准'").arg(profile_.flow.gross.stateBefore);
            break;
        case RequestKind::TareReweigh:
            if (flowState != profile_.tareReweighAt())
                refusal = "凭证已经不在可以空检复称的流程！";
            else if (profile_.inbound && SettlementLock::heldElsewhere(connection_, keyOf(request.voucher)))
                refusal = "凭证正在结算，请在结算完成后再审批！";
            set = QString("流程号=%1,是否重新皮重='批准'").arg(profile_.flow.tare.stateBefore);
            break;
        case RequestKind::SettlementReprint:
            if (flowState != profile_.flow.settle.stateAfter)
                refusal = "凭证还没有结算，不能结算复打！";
            set = "是否重打结算='批准'";
            break;
        case RequestKind::VoucherReprint:
            set = "是否重打凭证='批准'";
            break;
        case RequestKind::QualityChange:
            // Inbound quality changes are refused past state 2; the other kinds apply them at any
            // state.
            if (profile_.inbound && flowState > 2)
                refusal = "凭证已经称重完成，不能检质修改！";
            else
                refusal = applyChanges(request, voucher, freeStateReserveUnloading);
            set = "是否检质修改='是'";
            break;
        }
        // A refusal returns before any write to the voucher, and the request stays pending.
        if (!refusal.isEmpty())
            return {Decision::Refused, refusal};
        // Once the voucher has reached the last weighing state, flag1 is set too, as approveOwn
        // does.
        if (flowState >= profile_.lastWeighingState())
            set += ",flag1=1";
        connection_.exec(sql(QString("update %1 set %2 where 分厂=? and 凭证号=?").arg(table(), set)),
                         keyOf(request.voucher));
        close(requestId, "批准", approver);
        return {};
    });
}

// Writes the pairs of a quality change into the locked voucher row; the reason it cannot, or "".
QString RequestEngine::applyChanges(const PendingRequest& request, const zv::odbc::ResultSet& voucher,
                                    bool freeStateReserveUnloading) {
    const auto changes = parseChanges(request.text);
    if (!changes || changes->empty())
        return "申请内容的格式不对，不能批准！";
    // All pairs are validated before any is written, so a refusal writes nothing. Each column must
    // be changeable and present in the voucher. It must still hold the old value it was requested
    // against (compared by sameValue), and its column must accept the new value.
    for (const ColumnChange& change : *changes) {
        const QString name = profile_.fieldLabel(change.column);
        const auto index = voucher.columnIndex(change.column.toStdString());
        if (!profile_.mayChange(change.column) || !index)
            return "申请内容中的“" + name + "”不允许修改！";
        if (!sameValue(textOf(voucher.rows.front().at(*index)), change.oldValue))
            return "“" + name + "”在申请之后已经被修改，不能批准！";
        if (const auto problem = valueProblem(voucher.columns[*index], name, change.newValue))
            return problem->chopped(1) + "，不能批准！";
    }
    for (const ColumnChange& change : *changes) {
        // An empty new value stores NULL.
        const zv::odbc::Value value = change.newValue.isEmpty() ? zv::odbc::Value() : qv(change.newValue);
        connection_.exec(
            sql(QString("update %1 set %2=? where 分厂=? and 凭证号=?").arg(table(), change.column)),
            {value, qv(request.voucher.branch), request.voucher.number});
        // On inbound, setting 收购性质 to reserveNature also zeroes 卸车费标准 when
        // freeStateReserveUnloading is set.
        if (profile_.inbound && change.column == "收购性质" &&
            change.newValue == QString::fromUtf8(reserveNature.data(), reserveNature.size()) &&
            freeStateReserveUnloading)
            connection_.exec(
                sql(QString("update %1 set 卸车费标准=0 where 分厂=? and 凭证号=?").arg(table())),
                keyOf(request.voucher));
    }
    return {};
}

DecisionResult RequestEngine::reject(qint64 requestId, const QString& approver) {
    return decide(requestId, [&](const PendingRequest& request) -> DecisionResult {
        // The voucher's column is marked 拒绝 only for a known kind; the log row is closed either
        // way.
        if (const auto kind = requestKindNamed(request.kindName))
            connection_.exec(sql(QString("update %1 set %2='拒绝' where 分厂=? and 凭证号=?")
                                     .arg(table(), QString::fromUtf8(requestColumn(*kind)))),
                             keyOf(request.voucher));
        close(requestId, "拒绝", approver);
        return {};
    });
}

} // namespace hestova::workflows
