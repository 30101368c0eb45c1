/*
 * Builds the two WeighingStep descriptions for external-purchase trucks, the gross weighing first
 * and the tare weighing after unloading. Each is a function-local static, built once on the first
 * call and then returned by reference to the list and window classes that pass it to their bases.
 * Both steps share a column helper and a field helper that place step-specific entries at fixed
 * positions: the tare step adds the stored gross weight to both. The steps then differ in weight
 * control, LED, grouping, photo viewing and list refresh.
 */
#include "ExternalWeighings.h"

namespace hestova::workflows {
namespace {

// The identity columns come first, then the weighed columns of the step (none for gross, 毛重 for
// tare), then the driver and entry columns.
std::vector<GridColumn> externalListColumns(std::vector<GridColumn> weighed) {
    std::vector<GridColumn> columns{{"凭证号"},   {"原粮品名"}, {"收购性质"},
                                    {"原粮类型"}, {"来源地"},   {"车牌号"}};
    columns.insert(columns.end(), weighed.begin(), weighed.end());
    columns.insert(
        columns.end(),
        {{"司机姓名"}, {"司机身份证"}, {"司机驾驶证"}, {"车马标志"}, {"录入员"}, {"凭证录入时间"}});
    return columns;
}

// Each field is a control name, label and column. The extras go after the eleven fixed fields, so
// the tare step's grouped 毛重 is the last.
std::vector<ShownField> externalVoucherFields(std::vector<ShownField> more) {
    std::vector<ShownField> fields{
        {"edtPZH", "凭证号：", "凭证号"},      {"edtLYD1", "来源地：", "来源地"},
        {"edtCPH", "车牌号：", "车牌号"},      {"edtYLLX1", "类  型:", "原粮类型"},
        {"edtXM", "司  机:", "司机姓名"},      {"edtSFZ", "身份证：", "司机身份证"},
        {"edtJSZ", "驾驶证：", "司机驾驶证"},  {"edtSF", "水分：", "水分"},
        {"edtYLPM", "原粮品名：", "原粮品名"}, {"edtCMBZ", "车马标志：", "车马标志"},
        {"edtSGXZ", "收购性质：", "收购性质"},
    };
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

} // namespace

// The gross step shows type and source again beside the weight and refreshes the list after each
// store.
const WeighingStep& externalGrossStep() {
    static const WeighingStep step{
        .flow = externalFlow(),
        .weighing = Weighing::Gross,
        .caption = "外购重检",
        .listClass = "TfmOther_RKZJ1",
        .listInstance = "fmOther_RKZJ1",
        .window = {"TfmOther_RKZJ2", "外购重检"},
        .openName = "actZJ",
        .openCaption = "重检",
        .grid = externalListColumns({}),
        .fields = externalVoucherFields({}),
        .besideDisplay = {{"edtYLLX", "类型：", "原粮类型"}, {"edtLYD", "来源地：", "来源地"}},
        .weightControl = "edtMZ",
        .weightLabel = "重检斤数:",
        .ledName = "NeoMZ",
        .colorScheme = true,
        .refresh = ListRefresh::AfterStore,
    };
    return step;
}

// The tare step shows the gross weight in grouped form, views photos after the snapshots and
// refreshes the list when the window closes.
const WeighingStep& externalTareStep() {
    static const WeighingStep step{
        .flow = externalFlow(),
        .weighing = Weighing::Tare,
        .caption = "外购空检",
        .listClass = "TfmOther_RKKJ1",
        .listInstance = "fmOther_RKKJ1",
        .window = {"TfmOther_RKKJ2", "外购空检"},
        .openName = "actKJ",
        .openCaption = "空检",
        .grid = externalListColumns({{"毛重"}}),
        .fields = externalVoucherFields({{"edtMZ", "毛重：", "毛重", FieldForm::Grouped}}),
        .weightControl = "edtPZ",
        .weightLabel = "空检斤数:",
        .ledName = "NeoPZ",
        .groupedWeight = true,
        .viewer = PhotoViewing::AfterSnapshots,
        .refresh = ListRefresh::OnClose,
    };
    return step;
}

} // namespace hestova::workflows
