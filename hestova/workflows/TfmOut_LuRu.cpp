#include "TfmOut_LuRu.h"

#include "TDM.h"
#include "TextForms.h"

#include <QComboBox>
#include <QLineEdit>

namespace hestova::workflows {
namespace {

using K = EditorKind;

} // namespace

const EntryProfile& TfmOut_LuRu::Profile() {
    static const EntryProfile profile{
        .flow = outboundFlow(),
        .windowClass = "TfmOut_LuRu",
        .caption = "出库录入",
        .strictPrintSwitch = false,
        .firstFocus = "edtXM",
        .fields =
            {
                {"edtPZH", "凭证号：", "凭证号", K::ReadOnly},
                {"edtCorp", "", "分厂", K::ReadOnly},
                {"edtYLPM", "原粮品名：", "原粮品名", K::List, " select 原粮品名 from foodKind", "原粮品名",
                 "玉米"},
                {"edtSGXZ", "收购性质:", "收购性质", K::List, " select 收购性质 from BuyKind", "收购性质"},
                {"edtSF", "水分：", "水分", K::List, " select 水分 from FoodWet order by 顺序 ", "水分"},
                {"edtXT", "型态：", "型态", K::List, " select 型态 from stock", "型态"},
                {"edtCMBZ", "车马标志：", "车马标志", K::List, " select 车马标志 from cartype", "车马标志"},
                {"edtRZ", "容重：", "容重", K::List, " select 容重 from FoodVolume order by 顺序 ", "容重",
                 "660"},
                {"edtDJ", "等  级：", "等级", K::ReadOnly},
                {"edtZZ", "杂质：", "杂质", K::Edit, nullptr, "杂质", "1.0"},
                {"edtMDD", "目 的 地：", "目的地", K::List, " select 目的地 from 目的地表"},
                {"cxDBComboBox2", "接 货 人：", "接货人", K::List},
                {"cxDBMaskEdit7", "联系方式：", "接货人电话", K::Edit},
                {"edtXM", "司机姓名：", "司机姓名", K::List,
                 " select concat(序号,'-',司机姓名) from 司机表 order by 司机姓名"},
                {"edtSFZ", "身份证：", "司机身份证", K::Edit},
                {"cxDBMaskEdit11", "驾驶证：", "司机驾驶证", K::Edit},
                {"cxDBMaskEdit10", "司机电话：", "司机电话", K::Edit},
                {"edtCPHM", "车牌号码：", "车牌号", K::Edit},
                {"cxDBComboBox3", "库  房：", "库房", K::List},
                {"edtDanjia", "单  价：", "实际单价", K::Edit},
            },
        .checks =
            {
                {"edtYLPM", "请选择原粮品名！", "edtYLPM"},
                {"edtSGXZ", "请选择出库性质！", "edtSGXZ"},
                {"edtXM", "请输入司机姓名！", "edtXM"},
                {"edtCMBZ", "请输入车马标志！", "edtCMBZ"},
            },
        .formLookup = true,
        .clearedColumns = {"司机姓名", "司机身份证", "司机电话", "目的地", "接货人", "接货人电话",
                           "司机驾驶证", "实际单价", "车牌号", "车马标志"},
        .driverLists = {"edtXM"},
    };
    return profile;
}

TfmOut_LuRu::TfmOut_LuRu(QWidget* owner, int rightLevel) : DriverEntryWindow(Profile(), owner, rightLevel) {
    QComboBox* destinations = list("edtMDD");
    connect(destinations, &QComboBox::textActivated, this, &TfmOut_LuRu::edtMDDCloseUp);
    // A destination typed by hand is looked up as it is left.
    connect(destinations->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (text("edtMDD") != shownDestination_)
            edtMDDCloseUp();
    });
}

void TfmOut_LuRu::edtMDDCloseUp() {
    handle([this] {
        shownDestination_ = text("edtMDD");
        const auto rows =
            DM->ado.query("select 接货人,接货人电话 from 目的地表 where 目的地=?", {qv(shownDestination_)});
        const bool found = !rows.rows.empty();
        setColumn("接货人", found ? rows.rows.front().at(0) : zv::data::Value());
        setColumn("接货人电话", found ? rows.rows.front().at(1) : zv::data::Value());
    });
}

} // namespace hestova::workflows
