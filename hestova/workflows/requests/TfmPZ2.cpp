#include "TfmPZ2.h"

#include "InvoiceRequest.h"
#include "PriceLookup.h"
#include "SettlementRecord.h"
#include "SystemParameters.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "UnitPrice.h"
#include "VoucherKinds.h"
#include "WindowOpener.h"
#include "forms/box_focus.h"
#include "forms/dialogs.h"
#include "forms/number_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

namespace hestova::workflows {
namespace {

const char* const kVoucherColumns = "流水号, 分厂, MAC, 凭证号, 检验单号, 原粮品名, 收购性质, 衡量类型, "
                                    "水分, 容重, 等级, 杂质, 型态, 姓名, 身份证, "
                                    "地址, 省, 市, 县, 乡, 车马标志, 车牌号, 散袋积, 毛重, 皮重, 掺杂扣重, "
                                    "样品, 水扣重, 杂扣重, 其它扣重, 取值方式, "
                                    "取值单价, 实际单价, 结算方案, 运费补贴, 检验员, 录入员, 毛重员, 皮重员, "
                                    "结算员, 凭证录入时间, 毛重时间, 皮重时间, "
                                    "结算时间, 是否重新毛重, 是否重新皮重, 是否重打凭证, 是否重打结算, "
                                    "是否检质修改, 是否毛重修改, 是否皮重修改, 流程号, "
                                    "流程号2, 生霉, 损伤粒, 不完善粒, 互混, 黄粒米, 整精米, 谷外糙米, "
                                    "重检MAC, 空检MAC, 结算MAC, 时间戳, 发票号, "
                                    "发票代码, 开票状态, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, flag1, "
                                    "flag2, flag3, 实际水分, 标准水分, 标准单价, "
                                    "扣量标准, 卸车费标准, flagn, 水分扣价, 净重, 纯重, ";
const char* const kStandardMoney = "卸车费2 as 卸车费, 水扣量2 as 水扣量, 干粮净重, 扣整晒费2 as 扣整晒费, "
                                   "应付款2 as 应付款, 实付款2 as 实付款";
const char* const kActualMoney =
    "应付款, 卸车费2 as 卸车费, 水扣量2 as 水扣量, 干粮净重, 扣整晒费1 as 扣整晒费, 实付款";

std::vector<DetailField> inboundFields() {
    return {
        {"edtPZH", "凭证号：", "凭证号"},
        {"edtCorp", "分厂：", "分厂"},
        {"edtYLPM", "原粮品名：", "原粮品名", true, " select 原粮品名 from foodKind"},
        {"edtSGXZ", "收购性质：", "收购性质", true, " select 收购性质 from BuyKind"},
        {"edtZJDH", "检验单号：", "检验单号", true},
        {"edtXM", "售粮人：", "姓名", true},
        {"edtSFZ", "身份证：", "身份证", true},
        {"edtDZ", "地址：", "地址", true},
        {"edtXian", "县：", "县", true, " select distinct 县 from area"},
        {"edtXiang", "乡：", "乡", true},
        {"edtCMBZ", "车马标志：", "车马标志", true, " select 车马标志 from cartype"},
        {"edtCPHM", "车牌号：", "车牌号", true},
        {"edtSF", "水分：", "水分", true, " select 水分 from FoodWet order by 顺序 "},
        {"edtRZ", "容重：", "容重", true, " select 容重 from FoodVolume order by 顺序 "},
        {"edtDJ", "等级：", "等级"},
        {"edtZZ", "杂质：", "杂质", true},
        {"edtXT", "型态：", "型态", true, " select 型态 from stock"},
        {"edtSDJ", "散袋积：", "散袋积", true},
        {"edtDanJia", "实际单价：", "实际单价", true},
        {"edtHYY", "检验员：", "检验员", true},
        {"edtYP", "样品：", "样品", true},
        {"edtSM", "生霉：", "生霉", true},
        {"edtHH", "互混：", "互混", true},
        {"edtHLM", "黄粒米：", "黄粒米", true},
        {"edtZJM", "整精米：", "整精米", true},
        {"edtGWCM", "谷外糙米：", "谷外糙米", true},
        {"edtBWSL", "不完善粒：", "不完善粒", true},
        {"edtSSL", "损伤粒：", "损伤粒", true},
        {"edtCZKZ", "掺杂扣重：", "掺杂扣重", true},
        {"edtSJSF", "实际水分：", "实际水分"},
        {"edtBZSF", "标准水分：", "标准水分"},
        {"edtBZDJ", "标准单价：", "标准单价"},
        {"edtKLBZ", "扣量标准：", "扣量标准"},
        {"edtSFKJ", "水分扣价：", "水分扣价"},
        {"edtMZ", "毛重：", "毛重"},
        {"edtPZ", "皮重：", "皮重"},
        {"edtJZ", "净重：", "净重"},
        {"edtSKL", "水扣量：", "水扣量"},
        {"edtYFK", "应付款：", "应付款"},
        {"edtXCF", "卸车费：", "卸车费"},
        {"edtYFBT", "运费补贴：", "运费补贴"},
        {"edtKZSF", "扣整晒费：", "扣整晒费"},
        {"edtSFK", "实付款：", "实付款"},
        {"edtLRY", "录入员：", "录入员"},
        {"edtMZY", "毛重员：", "毛重员"},
        {"edtPZY", "皮重员：", "皮重员"},
        {"edtJSY", "结算员：", "结算员"},
        {"edtLRSJ", "录入时间：", "凭证录入时间"},
        {"edtMZSJ", "毛重时间：", "毛重时间"},
        {"edtPZSJ", "皮重时间：", "皮重时间"},
        {"edtJSSJ", "结算时间：", "结算时间"},
        {"edtCJFC", "重检复称：", "是否重新毛重"},
        {"edtKJFC", "空检复称：", "是否重新皮重"},
        {"edtPZFD", "凭证复打：", "是否重打凭证"},
        {"edtJZXG", "质检修改：", "是否检质修改"},
        {"edtJSFD", "结算复打：", "是否重打结算"},
        {"edtMZXG", "毛重修改：", "是否毛重修改"},
        {"edtPZXG", "皮重修改：", "是否皮重修改"},
    };
}

} // namespace

TfmPZ2::TfmPZ2(QWidget* owner) : VoucherDetailBase(inboundDetail(), inboundFields(), owner) {
    actReJS = addButton("actReJS", "申请结算复打", [this] { actReJSExecute(); });
    actLog_Print = addButton("actLog_Print", "查看打印记录", [this] { actLog_PrintExecute(); });
    cbTP = new QCheckBox("退票", this);
    cbTP->setObjectName("cbTP");
    cbTP->hide();

    QComboBox* moisture = list("edtSF");
    connect(moisture, &QComboBox::textActivated, this,
            [this] { zv::forms::guard(this, [this] { RecomputePrice(); }); });
    zv::forms::onLeave(moisture, this, [this] { edtSFExit(); });
}

QString TfmPZ2::selectStatement() const {
    return QString("select %1%2 from v_foodin where 分厂=? and 凭证号=?")
        .arg(kVoucherColumns, fmMain->PriceMode == "标准单价" ? kStandardMoney : kActualMoney);
}

void TfmPZ2::afterLoad(const DetailActions& actions) {
    actReJS->setEnabled(actions.settlementReprint);
    actReJS->setText(actions.settlementReprintDirect ? "结算复打" : "申请结算复打");
    actLog_Print->setEnabled(actions.printLog);
    cbTP->setEnabled(!shown("发票号").isEmpty() && actions.settlementReprint);
}

QString TfmPZ2::deletionText() {
    return "质检单号：" + shown("检验单号") + "," + shown("姓名");
}

void TfmPZ2::ApproveOwnRequest(RequestKind kind) {
    engine().approveOwn(voucher(), kind, fmMain->UserName);
}

void TfmPZ2::beforeDirectReprint() {
    if (fmWait->UserHasRole("皮重员"))
        ApproveOwnRequest(RequestKind::VoucherReprint);
}

void TfmPZ2::printVoucher(const FlowStage& stage) {
    if (stage.printSwitch == kPrintInboundGross && isSwitchOn(stage.printSwitch) &&
        fmWait->IniReadString("登录", "报表打印", "0") == "1" &&
        shown("收购性质") == QString::fromUtf8(reserveNature.data(), reserveNature.size())) {
        fmWait->PrintGrossVoucherDual(VoucherNo);
        return;
    }
    VoucherDetailBase::printVoucher(stage);
}

void TfmPZ2::RecomputePrice() {
    if (!row().active() || !zv::forms::holdsNumber(list("edtSF")))
        return;
    PriceInputs inputs{shown("原粮品名").trimmed(),
                       shown("收购性质").trimmed(),
                       shown("水分").trimmed(),
                       shown("等级"),
                       row().fieldByName("水分").asDecimal(),
                       fmMain->PriceMode};
    inputs.allowanceOrZero = true;
    applyPriceLookup(inputs, this,
                     [this](const char* column, const zv::odbc::Value& value) { setColumn(column, value); });
}

void TfmPZ2::edtSFExit() {
    zv::forms::guard(this, [this] {
        if (!row().active() || !zv::forms::holdsNumber(list("edtSF")))
            return;
        if (isSwitchOn(kFixedMoisture) &&
            fmWait->QueryValue("select 水分 from foodwet where 水分=?", {toDecimalDef(shown("水分"))})
                .isEmpty()) {
            zv::forms::showMessage(this, "水分输入有误，必须输入库中已有的水分！");
            setColumn("水分", zv::odbc::Value());
            return;
        }
        RecomputePrice();
    });
}

void TfmPZ2::actReJSExecute() {
    actReJS->setEnabled(false);
    if (actReJS->text() == "申请结算复打") {
        SubmitRequest(RequestKind::SettlementReprint, requestKindName(RequestKind::SettlementReprint));
        return;
    }
    if (fmWait->UserHasRole("结算员"))
        ApproveOwnRequest(RequestKind::SettlementReprint);
    const zv::odbc::Params key{qv(Branch), VoucherNo.toLongLong()};
    underSettlementLock(this, key, "结算复打", [&](const std::function<void()>& beforeOutput) {
        const QString unloadingRate =
            fmWait->QueryValue("select 卸车费标准 from foodin where 分厂=? and 凭证号=?", key);
        if (fmWait->QueryValue("select content from sysvexo where code=1101") == "1")
            return fmWait->PrintSettlement(VoucherNo, Branch, shown("收购性质"), unloadingRate, beforeOutput);
        const QString invoiceNumber =
            fmWait->QueryValue("select 发票号 from foodin where 分厂=? and 凭证号=?", key);
        if (!invoiceNumber.isEmpty() &&
            !requestAsked("已经打印过发票，票号是：" + invoiceNumber + "确信要重新打印？"))
            return false;
        return fmWait->PrintInvoice(VoucherNo, Branch, invoice::IssueInvoice, {std::nullopt, true},
                                    beforeOutput) == 1;
    });
}

void TfmPZ2::actLog_PrintExecute() {
    openWindowClass("TfmLog_Print", "打印记录", this, {{"VoucherNo", VoucherNo}, {"Branch", Branch}});
}

} // namespace hestova::workflows
