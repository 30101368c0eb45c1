/*
 * Lists the weighed inbound vouchers from v_foodin_rkjs3 whose 取值单价 and 实际单价 differ, filtered by
 * settlement type, the inbound quality boxes, branch and the direction of the difference. search
 * validates the filters, sets an empty branch to 所有, builds the inbound detail condition, appends
 * the price comparison and shows the rows together with totals. statusLine turns those totals,
 * including 多付款, into the status text.
 */
#include "TfmLog_PZ_Danjia.h"

#include "DateBox.h"
#include "InboundReportConditions.h"
#include "InboundReportSpecs.h"

namespace hestova::reports {
namespace {

// The boxes come in this order: settlement type, the shared quality boxes, the branch box, then
// the price comparison. The INI key is cleared on every box, including the shared ones, so no
// choice is read or written.
std::vector<FilterBoxSpec> boxes() {
    std::vector<FilterBoxSpec> boxes{
        {"edtJSLX", "结算类型", "", nullptr, "所有", nullptr, "所有|已结算|未结算"}};
    const std::vector<FilterBoxSpec> quality = inboundQualityBoxes();
    boxes.insert(boxes.end(), quality.begin(), quality.end());
    boxes.push_back(inboundBranchBox());
    boxes.push_back({"edtDanjia_Type", "单价比较", "", nullptr, "所有", nullptr, "所有|高估|低估"});
    for (FilterBoxSpec& box : boxes)
        box.iniKey = nullptr; // nothing is remembered
    return boxes;
}

// 高估 keeps vouchers whose applied price is above the looked-up one, and 低估 those below it.
// Anything else, including 所有, keeps every voucher whose prices differ.
QString priceComparison(const QString& type) {
    if (type == u"高估")
        return " and 取值单价<实际单价 ";
    if (type == u"低估")
        return " and 取值单价>实际单价 ";
    return " and 取值单价<>实际单价 ";
}

} // namespace

// Built on the first call and then shared by every window of this type, so boxes() runs only once.
const ReportSpec& TfmLog_PZ_Danjia::Spec() {
    static const ReportSpec spec{
        "TfmLog_PZ_Danjia",
        "日志 - 凭证单价修改",
        "log",
        "",
        "凭证单价修改报表",
        nullptr,
        false,
        boxes(),
        withMoneyColumns(
            {
                {"分厂", nullptr, nullptr},    {"结算类型", nullptr, nullptr}, {"凭证号", nullptr, nullptr},
                {"姓名", nullptr, nullptr},    {"县", nullptr, nullptr},       {"乡", nullptr, nullptr},
                {"原粮品名", "品名", nullptr}, {"收购性质", "性质", nullptr},  {"水分", nullptr, nullptr},
                {"容重", nullptr, nullptr},    {"型态", nullptr, nullptr},     {"等级", nullptr, nullptr},
                {"杂质", nullptr, nullptr},    {"取值单价", nullptr, nullptr}, {"实际单价", nullptr, nullptr},
                {"净重", nullptr, "#,##0"},    {"毛重", nullptr, "#,##0"},     {"皮重", nullptr, nullptr},
                {"掺杂扣重", "掺杂", nullptr},
            },
            {
                {"身份证", nullptr, nullptr},
                {"皮重时间", nullptr, nullptr},
                {"毛重时间", nullptr, nullptr},
                {"是否检质修改", nullptr, nullptr},
                {"录入员", nullptr, nullptr},
                {"凭证录入时间", nullptr, nullptr},
            }),
    };
    return spec;
}

TfmLog_PZ_Danjia::TfmLog_PZ_Danjia(QWidget* owner) : ReportWindow(Spec(), owner) {}

void TfmLog_PZ_Danjia::presetDates() {
    // The start is a fixed early day so that every logged change is included by default. The end
    // is today.
    edtStart->setDate(QDate(2011, 1, 1));
    edtEnd->setDate(QDate::currentDate());
}

// Both required boxes are checked first. The settlement type must then be exactly one of the three
// listed values.
void TfmLog_PZ_Danjia::ValidateFilters() {
    requireBox("edtJSLX", "请选择结算类型！");
    requireBox("edtYLPM", "请选择原粮品名！");
    const QString settlement = boxText("edtJSLX");
    if (settlement != kAll && settlement != u"已结算" && settlement != u"未结算")
        throw FilterError("“结算类型”只能是“所有”、“已结算”或“未结算”！");
}

void TfmLog_PZ_Danjia::search() {
    ValidateFilters();
    if (boxText("edtCorp").isEmpty())
        setBoxText("edtCorp", kAll);
    SqlText where = buildInboundDetailCondition(inboundFilters(readFilters())).where;
    where.append(priceComparison(boxText("edtDanjia_Type")));
    const QString view = " from v_foodin_rkjs3 ";
    // 多付款 sums 净重 times the price difference divided by 1000.0. For example, 20000 × (2400 − 2300)
    // / 1000 = 2000. A negative total means less was paid.
    showResult(
        SqlText(" select * " + view).append(where),
        SqlText("select sum(净重) as 净重,sum(应付款) as 应付款,sum(卸车费) as 卸车费,sum(实付款) as 实付款,"
                "sum(净重*(实际单价-取值单价)/1000.0) as 多付款" +
                view)
            .append(where));
}

// Empty totals leave every figure blank after its label, while the record count is always shown.
QString TfmLog_PZ_Danjia::statusLine(int rows, zv::data::Dataset& totals) const {
    const auto total = [&](const char* field) {
        return totals.isEmpty() ? QString() : QString::fromStdString(totals.fieldByName(field).asText());
    };
    return " 记录数：" + QString::number(rows) + " 总净重：" + total("净重") + "公斤；总应付：" +
           total("应付款") + "元；总卸车费：" + total("卸车费") + "元；总实付：" + total("实付款") +
           "元；多付：" + total("多付款") + "元。";
}

} // namespace hestova::reports
