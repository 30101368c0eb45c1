#pragma once

#include <array>

namespace transfer {

// The three voucher kinds in the order every run handles them, with the tables and views of each.
// Names are fixed here and never come from input.
struct VoucherKind {
    const char* caption;       // " 入库 "
    const char* table;         // branch and live table
    const char* uploadView;    // the branches insert here
    const char* insertView;    // inserts one voucher row into the table (both sides)
    const char* uploadTable;   // upload rows, keyed by 服务器流水号
    const char* shapingView;   // upload rows in the shape of the insert view
    const char* uploadLogView; // record of every processed upload row
    const char* archiveView;   // record of every live row an upload replaced
};

inline constexpr std::array<VoucherKind, 3> voucherKinds{{
    {" 入库 ", "foodin", "v_foodin_upload_from1", "v_foodin_add", "foodin_upload", "v_foodin_upload_to1",
     "v_foodin_upload_log_a1", "v_foodin_upload_log_a2"},
    {" 出库 ", "foodout", "v_foodout_upload_from1", "v_foodout_add", "foodout_upload", "v_foodout_upload_to1",
     "v_foodout_upload_log_a1", "v_foodout_upload_log_a2"},
    {" 外购 ", "foodotherin", "v_foodotherin_upload_from1", "v_foodotherin_add", "foodotherin_upload",
     "v_foodotherin_upload_to1", "v_foodotherin_upload_log_a1", "v_foodotherin_upload_log_a2"},
}};

} // namespace transfer
