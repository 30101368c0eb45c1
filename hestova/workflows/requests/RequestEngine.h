// The requests of a voucher kind as the database holds them: a request row with its column mark, the
// on-the-spot approval of a reprint, the deletion of a voucher, and the approval or rejection of a
// pending request. Each runs as one transaction under the save retry rule.
#pragma once

#include "CheckedSave.h"
#include "DetailProfile.h"
#include "RequestText.h"
#include "odbc/connection.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace hestova::workflows {

struct VoucherRef {
    QString branch;
    qint64 number = 0;
};

enum class Decision {
    Applied,        // the request is decided and, when approved, applied
    AlreadyDecided, // another approver was first: nothing written
    VoucherGone,    // the voucher no longer exists: the request is closed as 拒绝
    Refused,        // the request's rule no longer holds: nothing written
};

struct DecisionResult {
    Decision decision = Decision::Applied;
    QString reason; // why, for everything but Applied
};

// A new value of a quality change that its column would not take, as the user is told.
struct RefusedValue {
    QString column;
    QString message; // “售粮人”的内容太长！
};

class RequestEngine {
public:
    RequestEngine(const DetailProfile& profile, zv::odbc::Connection& connection)
        : profile_(profile), connection_(connection) {}

    // The first new value of the changes that the voucher table would refuse (too long a text, no
    // number, no whole number, a number out of its column's range), checked as the request is made so
    // that every request can be approved; nothing when all fit. The message names a column by the
    // detail window's label, as the approval's refusals do.
    std::optional<RefusedValue> refusedValue(const std::vector<ColumnChange>& changes);
    // The request row (状态 申请) and the voucher's mark of its column. Returns what the user is to be
    // told instead of a plain success: that this window's request whose answer was lost is stored with
    // other text than `text` (empty otherwise).
    QString submit(const VoucherRef& voucher, RequestKind kind, const QString& text, const QString& user);
    // A reprint approved by the user who runs it: the column 批准 and a decided request row.
    void approveOwn(const VoucherRef& voucher, RequestKind kind, const QString& user);
    // Deletes the voucher while its flow state is at most 2 (or in any state), logs the deletion and
    // rejects its pending requests; false when no such voucher was there to delete.
    bool deleteVoucher(const VoucherRef& voucher, const QString& logText, const QString& user,
                       bool anyFlowState);
    // `freeStateReserveUnloading`: a change of 收购性质 to 国家临时存储 also sets 卸车费标准 to 0.
    DecisionResult approve(qint64 requestId, const QString& approver, bool freeStateReserveUnloading);
    DecisionResult reject(qint64 requestId, const QString& approver);

    const DetailProfile& profile() const { return profile_; }
    // Closing the window: offers to find out each request whose answer was lost.
    void offerToFindOut(QWidget* window);

private:
    struct PendingRequest;
    std::optional<PendingRequest> lockPending(qint64 requestId);
    // Runs the decision on the request locked while it is still pending, in one transaction.
    DecisionResult decide(qint64 requestId,
                          const std::function<DecisionResult(const PendingRequest&)>& decision);
    void close(qint64 requestId, const char* state, const QString& approver);
    QString addRequest(const VoucherRef& voucher, RequestKind kind, const char* state, const QString& text,
                       const QString& user, const std::function<void()>& mark);
    std::optional<QString> findRequest(const CheckedSave::Written& written, bool own);
    QString applyChanges(const PendingRequest& request, const zv::odbc::ResultSet& voucher,
                         bool freeStateReserveUnloading);
    QString table() const { return QString::fromUtf8(profile_.flow.counter.table); }
    QString requestTable() const { return QString::fromUtf8(profile_.requestTable); }

    const DetailProfile& profile_;
    zv::odbc::Connection& connection_;
    std::map<std::pair<QString, RequestKind>, CheckedSave> saves_; // by state and kind of the row added
    QString typedText_;                                            // the text of the request being added
    QString storedOtherText_; // its lost earlier press found stored with other text, as told
};

} // namespace hestova::workflows
