/*
 * Defines the outbound entry window's profile and keeps the receiver columns in step with the
 * destination. Choosing a destination from its list, or leaving the box after typing one that
 * differs from the last looked up, reads 接货人 and 接货人电话 from 目的地表 into the voucher.
 * shownDestination_ remembers the last destination looked up, so leaving an unchanged box runs no
 * query.
 */
#include "TfmOut_LuRu.h"

#include "TDM.h"
#include "TextForms.h"
#include "forms/box_focus.h"
#include "forms/field_links.h"

#include <QComboBox>

namespace hestova::workflows {
namespace {

using K = EditorKind;

} // namespace

const EntryProfile& TfmOut_LuRu::Profile() {
    // Built once on first use and shared by every outbound window.
    static const EntryProfile profile{
        .flow = outboundFlow(),
        .windowClass = "TfmOut_LuRu",
        .caption = "出库录入",
        .strictPrintSwitch = false,
        .firstFocus = "edtXM",
        .fields =
            driverEntryFields({},
                              {
                                  {"edtMDD", "目 的 地：", "目的地", K::List, " select 目的地 from 目的地表"},
                                  {"cxDBComboBox2", "接 货 人：", "接货人", K::List},
                                  {"cxDBMaskEdit7", "联系方式：", "接货人电话", K::Edit},
                                  {"edtCPHM", "车牌号码：", "车牌号", K::Edit},
                              },
                              "驾驶证：", "单  价："),
        .checks =
            {
                {"edtYLPM", "请选择原粮品名！", "edtYLPM"},
                {"edtSGXZ", "请选择出库性质！", "edtSGXZ"},
                {"edtXM", "请输入司机姓名！", "edtXM"},
                {"edtCMBZ", "请输入车马标志！", "edtCMBZ"},
            },
        .clearedColumns = {"司机姓名", "司机身份证", "司机电话", "目的地", "接货人", "接货人电话",
                           "司机驾驶证", "实际单价", "车牌号", "车马标志"},
        .driverLists = {"edtXM"},
    };
    return profile;
}

TfmOut_LuRu::TfmOut_LuRu(QWidget* owner, int rightLevel) : DriverEntryWindow(Profile(), owner, rightLevel) {
    QComboBox* destinations = list("edtMDD");
    zv::forms::onChosen(destinations, this, [this](const QString&) { edtMDDCloseUp(); });
    // A destination typed by hand is looked up as it is left.
    zv::forms::onLeave(destinations, this, [this] {
        // A changed text triggers the lookup, including an emptied box; tabbing through an
        // unchanged box does not.
        if (text("edtMDD") != shownDestination_)
            edtMDDCloseUp();
    });
}

void TfmOut_LuRu::edtMDDCloseUp() {
    handle([this] {
        // Recorded before the query, so if the query throws, leaving the box unchanged does not
        // retry it.
        shownDestination_ = text("edtMDD");
        const auto rows =
            DM->ado.query("select 接货人,接货人电话 from 目的地表 where 目的地=?", {qv(shownDestination_)});
        // Only the first matching row is used when 目的地表 lists a destination more than once; with
        // no match both columns get an empty Value.
        const bool found = !rows.rows.empty();
        setColumn("接货人", found ? rows.rows.front().at(0) : zv::data::Value());
        setColumn("接货人电话", found ? rows.rows.front().at(1) : zv::data::Value());
    });
}

} // namespace hestova::workflows
