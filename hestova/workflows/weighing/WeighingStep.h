#pragma once

#include "FlowProfile.h"
#include "WindowOpener.h"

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
    const char* caption = ""; // empty: the column's name
};

// When the weighing window refreshes its list window.
enum class ListRefresh {
    OnCloseWhenFromList, // when it closes, if the list opened it
    OnClose,             // when it closes, whoever opened it
    AfterStore,          // after every store
};

// Where the voucher kind's photo viewer shows during a take.
enum class PhotoViewing {
    None,
    AfterSnapshots, // once the snapshots are taken (with the cameras on)
};

// Everything in which one weighing step of one voucher kind differs: its pair of windows (list and
// weighing window), what it shows, what it writes and what it prints.
struct WeighingStep {
    const FlowProfile& flow;
    const char* caption;      // 入库重检, of both windows
    const char* listClass;    // TfmRKZJ1
    const char* listInstance; // fmRKZJ1
    WorkingWindow window;     // TfmRKZJ2
    const char* openName;     // the list's action opening the window: actZJ
    const char* openCaption;  // 重检
    const char* listView;     // v_foodin_rkzj1, the vouchers waiting for this step
    std::vector<GridColumn> grid;
    const char* nameCondition; // the list's second condition item and its column: 姓名
    const char* nameColumn;
    bool listReadsIdCard;    // the list's show and search look for a card on the reader
    bool typeFilterWithCard; // the type filter applies also when a card was read
    bool showOpensSingleRow; // a list show that finds one voucher opens it

    std::vector<ShownField> fields; // the voucher fields of the weighing window
    const char* weightControl;      // edtMZ
    const char* weightLabel;        // 重检斤数:
    const char* ledName;            // NeoMZ
    bool groupedWeight;             // the weight shown as "#,##0"
    const char* confirmCaption;     // the store-and-close button without printing: 确认有效

    StepColumns columns;
    int stateBefore;  // 流程号 of a voucher waiting for this step
    int stateAfter;   // 流程号 once stored
    bool marksUpload; // sets flag1 = 1
    int sealKind;     // 0: not sealed
    int printSwitch;  // system parameter; its integer value 1 prints after the store
    int printKind;
    const char* photoSuffix; // "_ZJ": <凭证号>_ZJ1.jpg and _ZJ2.jpg
    PhotoViewing viewer;
    ListRefresh refresh;

    // The list's branch: the session branch only, or a choice of "所有" and every branch.
    bool listAnyBranch = false;
    // The type filter's item for an approved repeat (the columns' reweigh = '批准').
    const char* repeatType = "复称";
};

} // namespace hestova::workflows
