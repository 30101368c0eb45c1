/*
 * Builds the one entry profile of the external-purchase window: its flow, caption and first focus,
 * the driver fields with the grain type, source and plate lists, the checks run before saving, and
 * the columns it clears.
 */
#include "TfmOther_LuRu.h"

namespace hestova::workflows {
namespace {

using K = EditorKind;

} // namespace

const EntryProfile& TfmOther_LuRu::Profile() {
    // A function-local static, so the profile is built once on first use and every window shares
    // it; the constructor in the header passes it to DriverEntryWindow.
    static const EntryProfile profile{
        .flow = externalFlow(),
        .windowClass = "TfmOther_LuRu",
        .caption = "外购录入",
        .strictPrintSwitch = false,
        .firstFocus = "edtYLLX",
        .fields = driverEntryFields(
            {{"edtYLLX", "原粮类型：", "原粮类型", K::List, " select 原粮类型 from foodtype"}},
            {
                {"edtLYD", "来 源 地：", "来源地", K::List, " select distinct 来源地 from foodotherin"},
                {"edtCPHM", "车牌号码：", "车牌号", K::List, " select distinct 车牌号 from foodotherin"},
            },
            "驾 驶 证：", "单价："),
        .checks =
            {
                {"edtYLPM", "请选择原粮品名！", "edtYLPM"},
                {"edtYLLX", "请选择原粮类型！", "edtYLLX"},
                {"edtLYD", "请输入来源地！", "edtLYD"},
                {"edtCPHM", "请输入车牌号码！", "edtCPHM"},
                {"edtCMBZ", "请输入车马标志！", "edtCMBZ"},
            },
        .formLookup = false,
        .clearedColumns = {"司机姓名", "司机身份证", "司机电话", "司机驾驶证", "来源地", "原粮类型",
                           "实际单价", "车牌号", "车马标志"},
        .driverLists = {"edtXM", "edtLYD", "edtCPHM"},
    };
    return profile;
}

} // namespace hestova::workflows
