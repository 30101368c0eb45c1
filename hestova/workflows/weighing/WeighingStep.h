#pragma once

#include "FlowProfile.h"
#include "WindowOpener.h"

#include <QString>
#include <vector>

namespace hestova::workflows {

// The columns a weighing writes; the same in every voucher table.
struct StepColumns {
    const char* weight;   // 毛重
    const char* user;     // 毛重员
    const char* time;     // 毛重时间
    const char* terminal; // 重检MAC
    const char* reweigh;  // 是否重新毛重: an approved re-weigh ("批准") is used up ("是")
    const char* typed;    // 是否毛重修改: "是" when the weight was typed
};

inline constexpr StepColumns kGrossColumns{"毛重",    "毛重员",       "毛重时间",
                                           "重检MAC", "是否重新毛重", "是否毛重修改"};
inline constexpr StepColumns kSettlementColumns{"", "结算员", "结算时间", "结算MAC", "是否重打结算", ""};
inline constexpr StepColumns kTareColumns{"皮重",    "皮重员",       "皮重时间",
                                          "空检MAC", "是否重新皮重", "是否皮重修改"};

// How a voucher field of a weighing window gets its text from the row.
enum class FieldForm {
    Text,    // the column's text
    Address, // county and township: A县B乡
    Grouped, // an integer as "#,##0"
};

struct ShownField {
    const char* control; // edtPZH
    const char* label;   // 凭证号：
    const char* column;  // 凭证号 (the county column for an address)
    FieldForm form = FieldForm::Text;
};

struct GridColumn {
    const char* column;
    const char* caption = "";     // empty: the column's name
    const char* format = nullptr; // a number's display pattern ("#,##0"); null: its text
};

// A weight column of a list's grid, shown as "#,##0".
inline GridColumn weightColumn(const char* column, const char* caption = "") {
    return {column, caption, "#,##0"};
}

// When the weighing window refreshes its list window. A refresh never opens a weighing window.
enum class ListRefresh {
    OnCloseWhenFromList, // when it closes, if the list opened it; a one-voucher search after a
                         // refresh that did not find exactly one is held back (SkipAutoOpen)
    OnClose,             // the same, whoever opened it
    AfterStore,          // after every store
};

// Where the voucher kind's photo viewer shows during a take (with the cameras on).
enum class PhotoViewing {
    None,
    WithSnapshots,  // once both snapshots are taken and stamped; not when they failed
    AfterSnapshots, // after the snapshots, also when they failed
};

// The step of a list: one of the two weighings, or the settlement or invoicing that follows them.
enum class Weighing { Gross, Tare, Settlement, Invoicing };

// Everything in which one weighing step of one voucher kind differs: its pair of windows (list and
// weighing window) and what they show; what the step writes, seals and prints comes from the voucher
// kind's flow profile.
struct WeighingStep {
    const FlowProfile& flow;
    Weighing weighing;
    const char* caption;      // 入库重检, of both windows
    const char* listClass;    // TfmRKZJ1
    const char* listInstance; // fmRKZJ1
    WorkingWindow window;     // TfmRKZJ2
    const char* openName;     // the list's action opening the window: actZJ
    const char* openCaption;  // 重检
    std::vector<GridColumn> grid;
    bool listReadsIdCard = false;    // the list's show and search look for a card on the reader
    bool typeFilterWithCard = false; // the type filter applies also when a card was read
    bool showOpensSingleRow = false; // a list show that finds one voucher opens it

    std::vector<ShownField> fields;             // the voucher fields of the weighing window
    std::vector<ShownField> besideDisplay = {}; // voucher fields repeated beside the weight display
    const char* weightControl;                  // edtMZ
    const char* weightLabel;                    // 重检斤数:
    const char* ledName;                        // NeoMZ
    bool groupedWeight = false;                 // the weight shown as "#,##0"
    bool showsStoredWeight = false;             // the weight box shows the voucher's stored weight
    const char* confirmCaption = "确认有效";    // the store-and-close button without printing
    bool searchMissClears = false;              // a window search without result empties the voucher
    bool colorScheme = false;                   // the weighing window shows in the [skin<n>] colours
    PhotoViewing viewer = PhotoViewing::None;
    ListRefresh refresh;

    // The list's branch: the session branch only, or a choice of "所有" and every branch.
    bool listAnyBranch = false;
    // The type filter's item for an approved repeat (the columns' reweigh = '批准').
    const char* repeatType = "复称";
    // What the list's grid shows while it has no vouchers (a skin's text takes its place).
    const char* emptyGridText = "";
    // The list applies the form skin to itself as it shows (its ribbon action gives it none).
    bool listSkinsItself = false;

    const FlowStage& stage() const {
        return weighing == Weighing::Gross        ? flow.gross
               : weighing == Weighing::Tare       ? flow.tare
               : weighing == Weighing::Settlement ? flow.settle
                                                  : flow.invoicing;
    }
    const StepColumns& columns() const {
        return weighing == Weighing::Gross  ? kGrossColumns
               : weighing == Weighing::Tare ? kTareColumns
                                            : kSettlementColumns;
    }
    // The snapshots' names: <凭证号>_ZJ1.jpg and _ZJ2.jpg (gross), _KJ1.jpg and _KJ2.jpg (tare).
    QString photoSuffix() const { return weighing == Weighing::Gross ? "_ZJ" : "_KJ"; }
};

} // namespace hestova::workflows
