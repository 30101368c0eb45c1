/*
 * Builds the two WeighingStep descriptions of an inbound truck: gross after the quality entry,
 * tare after unloading. Each is a function-local static built on the first call and returned by
 * reference. A shared column list takes the weighed column and the time column at fixed positions,
 * and a shared field list takes step-specific extras at its end. The tare step is the richer one:
 * it filters by type with the card, has its own confirm caption and skins its own list, and
 * TfmRKKJ2 lays its amounts panel after these fields.
 */
#include "InboundWeighings.h"

namespace hestova::workflows {
namespace {

using F = FieldForm;

// The weighed column sits sixth, after the grade, and the time column is always last.
std::vector<GridColumn> inboundListColumns(GridColumn weighed, GridColumn timeColumn) {
    return {{"凭证号"}, {"原粮品名"},         {"收购性质"}, {"水分"},   {"等级"},
            weighed,    {"实际单价", "单价"}, {"姓名"},     {"身份证"}, {"县"},
            {"乡"},     {"车马标志"},         {"车牌号"},   {"检验员"}, timeColumn};
}

// Eleven fixed fields, with the address shown through the Address form. The extras are appended,
// and their count decides where TfmRKKJ2's panel starts.
std::vector<ShownField> inboundVoucherFields(std::vector<ShownField> more) {
    std::vector<ShownField> fields{
        {"edtPZH", "凭证号：", "凭证号"},      {"edtXM", "姓名：", "姓名"},
        {"edtSGXZ", "收购性质：", "收购性质"}, {"edtYLPM", "品名：", "原粮品名"},
        {"edtDZ", "地址：", "县", F::Address}, {"edtDanjia", "单价(元/吨)：", "实际单价"},
        {"edtDJ", "等级：", "等级"},           {"edtSF", "水分：", "水分"},
        {"edtZZ", "杂质：", "杂质"},           {"edtCMBZ", "车马标志：", "车马标志"},
        {"edtCPH", "车牌号：", "车牌号"},
    };
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

} // namespace

// The gross step lists 容重 and the voucher entry time, shows grade and moisture beside the weight,
// and reads ID cards in the list.
const WeighingStep& inboundGrossStep() {
    static const WeighingStep step{
        .flow = inboundFlow(),
        .weighing = Weighing::Gross,
        .caption = "入库重检",
        .listClass = "TfmRKZJ1",
        .listInstance = "fmRKZJ1",
        .window = {"TfmRKZJ2", "入库重检"},
        .openName = "actZJ",
        .openCaption = "重检",
        .grid = inboundListColumns({"容重"}, {"凭证录入时间"}),
        .listReadsIdCard = true,
        .showOpensSingleRow = true,
        .fields = inboundVoucherFields({{"edtRZ2", "容重：", "容重"}}),
        .besideDisplay = {{"edtDJ2", "等级：", "等级"}, {"edtSF2", "水分：", "水分"}},
        .weightControl = "edtMZ",
        .weightLabel = "重检斤数:",
        .ledName = "NeoMZ",
        .colorScheme = true,
        .refresh = ListRefresh::OnCloseWhenFromList,
        .emptyGridText = "没有数据",
    };
    return step;
}

// The tare step lists the gross weight through weightColumn and the time of the gross weighing,
// and adds 容重 and the grouped gross weight to the fields, which makes thirteen.
const WeighingStep& inboundTareStep() {
    static const WeighingStep step{
        .flow = inboundFlow(),
        .weighing = Weighing::Tare,
        .caption = "入库空检",
        .listClass = "TfmRKKJ1",
        .listInstance = "fmRKKJ1",
        .window = {"TfmRKKJ2", "入库空检"},
        .openName = "actKJ",
        .openCaption = "空检",
        .grid = inboundListColumns(weightColumn("毛重"), {"毛重时间"}),
        .listReadsIdCard = true,
        .typeFilterWithCard = true,
        .showOpensSingleRow = true,
        .fields =
            inboundVoucherFields({{"edtRZ", "容重：", "容重"}, {"edtMZ", "毛重：", "毛重", F::Grouped}}),
        .weightControl = "edtPZ",
        .weightLabel = "空检斤数:",
        .ledName = "NeoPZ",
        .groupedWeight = true,
        .confirmCaption = "确认有效关闭",
        .viewer = PhotoViewing::AfterSnapshots,
        .refresh = ListRefresh::OnClose,
        .emptyGridText = "没有数据",
        .listSkinsItself = true,
    };
    return step;
}

} // namespace hestova::workflows
