// What the detail and approval windows of a voucher kind differ in, and the rules that decide which
// requests a voucher allows: pure functions of its flow state, request columns, the user's roles and
// right level.
#pragma once

#include "FlowProfile.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace hestova::workflows {

enum class RequestKind { QualityChange, GrossReweigh, TareReweigh, VoucherReprint, SettlementReprint };
constexpr int kRequestKinds = 5;

// The kind's name as stored in 功能描述 ("检质修改") and the voucher column it marks.
QString requestKindName(RequestKind kind);
const char* requestColumn(RequestKind kind);
std::optional<RequestKind> requestKindNamed(const QString& name);

// The 功能描述 of a deletion, logged as already decided.
inline const QString kDeletionKind = QStringLiteral("凭证删除");

// One field of a detail window: its control, label and column; editable fields are bound to the
// in-memory row, those with a list statement are drop-down lists filled at load.
struct DetailField {
    const char* control;
    const char* label;
    const char* column;
    bool editable = false;
    const char* listSql = nullptr;
};

struct DetailProfile {
    const FlowProfile& flow;
    const char* requestTable;   // syslog_apply
    const char* detailModule;   // right module of the detail window: PZlook
    const char* approvalModule; // right module of the approval window: Apply
    // Inbound rules: the reprints follow the user's roles (皮重员, 结算员) and 管理员 reprints at once;
    // the settlement reprint and the state-reserve unloading rule exist.
    bool inbound;
    const char* detailCaption;   // 入库凭证浏览
    const char* detailClass;     // TfmPZ2
    const char* browserInstance; // fmPZ1, whose search runs again after a deletion
    // Columns the window lets the user edit, then those its price recomputation sets: the only columns a
    // quality change may name.
    std::vector<const char*> editableColumns;
    std::vector<const char*> recomputedColumns;
    // The fields the detail window shows, in their order.
    std::vector<DetailField> fields;

    std::vector<RequestKind> kinds() const;
    bool mayChange(const QString& column) const;
    // The label of the field that shows a column, as the detail window reads it (售粮人 for 姓名); the
    // column when no field shows it. Requests and approvals name columns by it.
    QString fieldLabel(const QString& column) const;
    int grossReweighAt() const { return flow.gross.stateAfter; }
    int tareReweighAt() const { return flow.tare.stateAfter; }
    int lastWeighingState() const { return flow.lastWeighingState(); }
    // The stage whose voucher a reprint prints at a flow state.
    const FlowStage& printStage(int flowState) const;
};

const DetailProfile& inboundDetail();
const DetailProfile& outboundDetail();
const DetailProfile& externalDetail();

// What the detail window knows when it decides its actions.
struct VoucherFacts {
    int flowState = 0;
    std::array<QString, kRequestKinds> columns; // request column values by RequestKind
    QString roleText;                           // the user's roles, as TfmMain::RoleText
    int right = 0;                              // right level on the profile's detail module

    const QString& column(RequestKind kind) const { return columns[static_cast<int>(kind)]; }
    bool hasRole(const char* role) const { return roleText.contains(QString::fromUtf8(role)); }
};

// 0: a request may be made; 1: requested, or the flow state does not allow it; 2: a reprint may run at
// once.
int RequestState(const DetailProfile& profile, RequestKind kind, const VoucherFacts& facts);

struct DetailActions {
    bool qualityChange = false;
    bool grossReweigh = false;
    bool tareReweigh = false;
    bool voucherReprint = false;
    bool voucherReprintDirect = false; // caption "凭证复打" instead of "申请凭证复打"
    bool settlementReprint = false;
    bool settlementReprintDirect = false;
    bool remove = false;
    bool printLog = false;
    bool operator==(const DetailActions&) const = default;
};

DetailActions detailActions(const DetailProfile& profile, const VoucherFacts& facts);

} // namespace hestova::workflows
