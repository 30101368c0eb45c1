/*
 * Builds the two WeighingStep descriptions of an outbound truck, in the reverse order of inbound:
 * tare when it comes in empty, gross when it leaves loaded. Each is a function-local static built
 * once and returned by reference. The shared column and field helpers take step-specific entries:
 * the gross step adds the stored tare weight to both. Both steps show the stored weight and clear
 * on a search miss. Only the gross step views photos, and the two refresh their lists at different
 * moments.
 */
#include "OutboundWeighings.h"

namespace hestova::workflows {
namespace {

// The weighed columns go between the driver's licence and the quality columns: none for tare, 皮重
// for gross.
std::vector<GridColumn> outboundListColumns(std::vector<GridColumn> weighed) {
    std::vector<GridColumn> columns{{"凭证号"}, {"原粮品名", "品名"}, {"收购性质", "性质"},    {"目的地"},
                                    {"接货人"}, {"司机姓名"},         {"司机驾驶证", "驾驶证"}};
    columns.insert(columns.end(), weighed.begin(), weighed.end());
    columns.insert(columns.end(),
                   {{"水分"}, {"等级"}, {"车马标志"}, {"车牌号"}, {"实际单价", "单价"}, {"凭证录入时间"}});
    return columns;
}

// Fourteen fixed fields, including the receiver and destination; any extras follow them.
std::vector<ShownField> outboundVoucherFields(std::vector<ShownField> more) {
    std::vector<ShownField> fields{
        {"edtPZH", "凭证号：", "凭证号"},      {"edtYLPM", "原粮品名：", "原粮品名"},
        {"edtSGXZ", "收购性质：", "收购性质"}, {"edtDanjia", "单价：", "实际单价"},
        {"edtDJ", "等级：", "等级"},           {"edtSF", "水分：", "水分"},
        {"edtRZ", "容重：", "容重"},           {"edtZZ", "杂质：", "杂质"},
        {"edtCMBZ", "车马标志：", "车马标志"}, {"edtCPH", "车牌号：", "车牌号"},
        {"edtXM", "司机：", "司机姓名"},       {"edtJSZ", "驾  证:", "司机驾驶证"},
        {"edtJHR", "接货人：", "接货人"},      {"edtMDD", "目的地：", "目的地"},
    };
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

} // namespace

// The tare step has no photo viewer and refreshes the list after each store.
const WeighingStep& outboundTareStep() {
    static const WeighingStep step{
        .flow = outboundFlow(),
        .weighing = Weighing::Tare,
        .caption = "出库进车检",
        .listClass = "TfmOut_RKKJ1",
        .listInstance = "fmOut_RKKJ1",
        .window = {"TfmOut_RKKJ2", "出库进车检"},
        .openName = "actKJ",
        .openCaption = "空检",
        .grid = outboundListColumns({}),
        .fields = outboundVoucherFields({}),
        .besideDisplay = {{"edtXM2", "司机：", "司机姓名"}, {"edtJSZ2", "驾证：", "司机驾驶证"}},
        .weightControl = "edtPZ",
        .weightLabel = "进车斤数:",
        .ledName = "NeoPZ",
        .showsStoredWeight = true,
        .searchMissClears = true,
        .refresh = ListRefresh::AfterStore,
    };
    return step;
}

// The gross step weighs into edtMZ and shows the earlier tare in the extra edtPZ field. It views
// photos with the snapshots and refreshes the list on close.
const WeighingStep& outboundGrossStep() {
    static const WeighingStep step{
        .flow = outboundFlow(),
        .weighing = Weighing::Gross,
        .caption = "出库出车检",
        .listClass = "TfmOut_RKZJ1",
        .listInstance = "fmOut_RKZJ1",
        .window = {"TfmOut_RKZJ2", "出库出车检"},
        .openName = "actZJ",
        .openCaption = "重检",
        .grid = outboundListColumns({{"皮重", "进车重"}}),
        .fields = outboundVoucherFields({{"edtPZ", "进车斤数：", "皮重"}}),
        .besideDisplay = {{"edtMDD2", "目的地：", "目的地"}},
        .weightControl = "edtMZ",
        .weightLabel = "出车斤数：",
        .ledName = "NeoMZ",
        .showsStoredWeight = true,
        .searchMissClears = true,
        .viewer = PhotoViewing::WithSnapshots,
        .refresh = ListRefresh::OnClose,
    };
    return step;
}

} // namespace hestova::workflows
