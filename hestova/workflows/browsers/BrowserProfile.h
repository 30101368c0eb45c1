#pragma once

#include "FlowProfile.h"
#include "ReportWindow.h"
#include "WindowOpener.h"

#include <QString>
#include <optional>
#include <span>

namespace hestova::workflows {

// How the name box finds a driver or seller.
enum class NameMatch { Prefix, Contains };

// What the voucher browser of one voucher kind searches and shows.
struct BrowserProfile {
    const FlowProfile& flow;
    // Class, caption, help area, Excel title, the boxes (a box with a column adds " and <column>=?")
    // and the grid; boxes with an ini key are remembered in [凭证浏览].
    reports::ReportSpec spec;
    const char* view;       // v_foodin_pz
    const char* nameColumn; // the name box edtXM searches 姓名 or 司机姓名
    NameMatch nameMatch;
    bool nameIsList;        // edtXM is a list: "所有" adds nothing
    bool numberFindsReturn; // a voucher number also finds the return-to-stock row pointing to it (f5)
    bool readsIdCard;       // the ID card on the reader filters the search and opens it at once
    bool moneyTotals;       // the list's money columns and totals follow the pricing mode
    WorkingWindow detail;   // the window a row opens: TfmPZ2
};

const BrowserProfile& inboundBrowser();
const BrowserProfile& outboundBrowser();
const BrowserProfile& externalBrowser();

// A 凭证类型 of the browser: the time column it selects by and the flow state it lists (0: any).
struct VoucherState {
    QString name;
    QString timeColumn;
    QString timeCaption; // the time column's short name shown beside the dates: 录入, 毛重
    int flowState;
    bool totalsShown; // the state after the voucher's last weighing (or its settlement): totals are shown
};

// "所有", then 检质完成, 毛重完成, 皮重完成 and, for a kind that is settled, 结算完成.
std::vector<VoucherState> voucherStates(const FlowProfile& flow);
std::optional<VoucherState> voucherState(const FlowProfile& flow, const QString& name);

// A check box selecting vouchers whose request column is "是".
struct RequestMark {
    const char* box;     // edtZJFC
    const char* caption; // 重检复称
    const char* column;  // 是否重新毛重
};
// The marks of a voucher kind, in the order of the window (结算复打 only for a kind that is settled).
std::vector<RequestMark> requestMarks(const FlowProfile& flow);

} // namespace hestova::workflows
