#include "InboundWeighings.h"

#include "SystemParameters.h"

namespace hestova::workflows {
namespace {

using F = FieldForm;

std::vector<GridColumn> listColumns(GridColumn weighed, GridColumn timeColumn) {
    return {{"凭证号"}, {"原粮品名"},         {"收购性质"}, {"水分"},   {"等级"},
            weighed,    {"实际单价", "单价"}, {"姓名"},     {"身份证"}, {"县"},
            {"乡"},     {"车马标志"},         {"车牌号"},   {"检验员"}, timeColumn};
}

std::vector<ShownField> voucherFields(std::vector<ShownField> more) {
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

const WeighingStep& inboundGrossStep() {
    static const WeighingStep step{
        inboundFlow(),
        "入库重检",
        "TfmRKZJ1",
        "fmRKZJ1",
        {"TfmRKZJ2", "入库重检"},
        "actZJ",
        "重检",
        "v_foodin_rkzj1",
        listColumns({"容重"}, {"凭证录入时间"}),
        "姓名",
        "姓名",
        true,
        false,
        true,
        voucherFields({{"edtRZ2", "容重：", "容重"}}),
        "edtMZ",
        "重检斤数:",
        "NeoMZ",
        false,
        "确认有效",
        kGrossColumns,
        1,
        2,
        false,
        2,
        kPrintInboundGross,
        2,
        "_ZJ",
        PhotoViewing::None,
        ListRefresh::OnCloseWhenFromList,
    };
    return step;
}

const WeighingStep& inboundTareStep() {
    static const WeighingStep step{
        inboundFlow(),
        "入库空检",
        "TfmRKKJ1",
        "fmRKKJ1",
        {"TfmRKKJ2", "入库空检"},
        "actKJ",
        "空检",
        "v_foodin_rkkj1",
        listColumns({"毛重"}, {"毛重时间"}),
        "姓名",
        "姓名",
        true,
        true,
        true,
        voucherFields({{"edtRZ", "容重：", "容重"}, {"edtMZ", "毛重：", "毛重", F::Grouped}}),
        "edtPZ",
        "空检斤数:",
        "NeoPZ",
        true,
        "确认有效关闭",
        kTareColumns,
        2,
        3,
        true,
        3,
        kPrintInboundTare,
        3,
        "_KJ",
        PhotoViewing::AfterSnapshots,
        ListRefresh::OnClose,
    };
    return step;
}

} // namespace hestova::workflows
