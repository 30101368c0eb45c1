#include "TfmOther_LuRu.h"

namespace hestova::workflows {
namespace {

using K = EditorKind;

} // namespace

const EntryProfile& TfmOther_LuRu::Profile() {
    static const EntryProfile profile{
        .flow = externalFlow(),
        .windowClass = "TfmOther_LuRu",
        .caption = "外购录入",
        .strictPrintSwitch = false,
        .firstFocus = "edtYLLX",
        .fields =
            {
                {"edtPZH", "凭证号：", "凭证号", K::ReadOnly},
                {"edtCorp", "", "分厂", K::ReadOnly},
                {"edtYLPM", "原粮品名：", "原粮品名", K::List, " select 原粮品名 from foodKind", "原粮品名",
                 "玉米"},
                {"edtYLLX", "原粮类型：", "原粮类型", K::List, " select 原粮类型 from foodtype"},
                {"edtSGXZ", "收购性质:", "收购性质", K::List, " select 收购性质 from BuyKind", "收购性质"},
                {"edtSF", "水分：", "水分", K::List, " select 水分 from FoodWet order by 顺序 ", "水分"},
                {"edtXT", "型态：", "型态", K::List, " select 型态 from stock", "型态"},
                {"edtCMBZ", "车马标志：", "车马标志", K::List, " select 车马标志 from cartype", "车马标志"},
                {"edtRZ", "容重：", "容重", K::List, " select 容重 from FoodVolume order by 顺序 ", "容重",
                 "660"},
                {"edtDJ", "等  级：", "等级", K::ReadOnly},
                {"edtZZ", "杂质：", "杂质", K::Edit, nullptr, "杂质", "1.0"},
                {"edtLYD", "来 源 地：", "来源地", K::List, " select distinct 来源地 from foodotherin"},
                {"edtCPHM", "车牌号码：", "车牌号", K::List, " select distinct 车牌号 from foodotherin"},
                {"edtXM", "司机姓名：", "司机姓名", K::List,
                 " select concat(序号,'-',司机姓名) from 司机表 order by 司机姓名"},
                {"edtSFZ", "身份证：", "司机身份证", K::Edit},
                {"cxDBMaskEdit11", "驾 驶 证：", "司机驾驶证", K::Edit},
                {"cxDBMaskEdit10", "司机电话：", "司机电话", K::Edit},
                {"cxDBComboBox3", "库  房：", "库房", K::List},
                {"edtDanjia", "单价：", "实际单价", K::Edit},
            },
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
