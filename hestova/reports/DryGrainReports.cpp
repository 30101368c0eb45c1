/*
 * Implements the outbound and external-purchase summary and detail windows, each set up by a
 * DryGrainKind that supplies the view, date column, summary ordering, status ending and
 * voucher-detail target. The summary selects dryGrainTotals over the kind's view grouped by its
 * boxes, keeps those groups, and turns a clicked row into a preset detail window. The detail lists
 * the vouchers with their dry weight, taking either the drill-down's preset condition or its own
 * boxes. Both windows show a status line of row count and total net weight.
 */
#include "DryGrainReports.h"

#include "DateBox.h"
#include "DryGrainWeight.h"
#include "text/format_float.h"

namespace hestova::reports {
namespace {

// Zero rows give the fixed text whatever the totals hold; an empty totals dataset counts as a
// default Decimal net. The ending follows the number: " 公斤。" for outbound, nothing for external.
QString statusLineOf(int rows, zv::data::Dataset& totals, const char* ending) {
    if (rows == 0)
        return " 记录数：0 。 ";
    const zv::Decimal net = totals.isEmpty() ? zv::Decimal() : totals.fieldByName("净重").asDecimal();
    return " 记录数：" + QString::number(rows) + " 总净重：" +
           QString::fromStdString(zv::formatFloat("#,##0", net)) + ending;
}

// Spaces on both sides let this sit directly between the select list and the condition.
QString fromView(const DryGrainKind& kind) {
    return " from " + QString(kind.view) + " ";
}

} // namespace

const DryGrainKind& outboundKind() {
    // Fields in DryGrainKind order: outbound selects by 毛重时间, and its summary uses groupClause()
    // because orderedSummary is false.
    static const DryGrainKind kind{"v_foodout_stat1", "毛重时间",   false,
                                   " 公斤。",         "TfmOut_PZ2", "出库凭证浏览"};
    return kind;
}

const DryGrainKind& externalKind() {
    static const DryGrainKind kind{"v_foodotherin_rkjs1", "皮重时间",    true, "",
                                   "TfmOther_PZ2",        "外购凭证浏览"};
    return kind;
}

// driverPartOfName is handed only to the 司机 box, the only box here with no fourth text.
std::vector<FilterBoxSpec> outboundBoxes(bool driverPartOfName) {
    return {
        {"edtCorp", "分厂", "分厂", "分厂", "所有", "select distinct 分厂 from foodout ", nullptr},
        {"edtMDD", "目的地", "目的地", "目的地", "所有", " select distinct 目的地 from v_foodout_stat1 ",
         nullptr},
        {"edtSJXM", "司机", "司机姓名", nullptr, "所有", " select distinct 司机姓名 from v_foodout_stat1 ",
         nullptr, false, driverPartOfName},
        {"edtYLPM", "品名", "原粮品名", "品名", "所有", " select 原粮品名 from foodKind ", nullptr},
        {"edtSGXZ", "性质", "收购性质", "性质", "所有", " select 收购性质 from BuyKind ", nullptr},
        {"edtSF", "水分", "水分", "水分", "所有", " select 水分 from FoodWet order by 顺序 ", nullptr, true},
        {"edtRZ", "容重", "容重", "容重", "所有", " select distinct 容重 from foodout ", nullptr, true},
        {"edtXT", "型态", "型态", "型态", "所有", " select 型态 from stock ", nullptr},
        {"edtDJ", "等级", "等级", "等级", "所有", " select distinct 等级 from foodlevel ", nullptr},
    };
}

// Five boxes; the 分厂, 来源地 and 车牌号 lists come from foodotherin.
std::vector<FilterBoxSpec> externalBoxes() {
    return {
        {"edtCorp", "分厂", "分厂", "分厂", "所有", " select distinct 分厂 from foodotherin ", nullptr},
        {"edtYLPM", "品名", "原粮品名", "品名", "所有", " select 原粮品名 from foodKind ", nullptr},
        {"edtYLLX", "类型", "原粮类型", "类型", "所有", " select 原粮类型 from foodType ", nullptr},
        {"edtLYD", "来源地", "来源地", "来源地", "所有", " select distinct 来源地 from foodotherin ",
         nullptr},
        {"edtCPH", "车牌号", "车牌号", nullptr, "所有", " select distinct 车牌号 from foodotherin ", nullptr},
    };
}

DryGrainSummary::DryGrainSummary(const ReportSpec& spec, const DryGrainKind& kind, QWidget* owner)
    : ReportWindow(spec, owner), kind_(kind) {}

void DryGrainSummary::search() {
    // Validation comes first so an empty required box raises FilterError before any statement is
    // built; standardMoisture can also throw.
    ValidateFilters();
    const SqlText totals = dryGrainTotals(standardMoisture());
    const FilterTexts filters = readFilters();
    SqlText where = dateRange(kind_.dateColumn, filters.start, filters.end);
    const Grouping grouping = appendSummaryBoxes(where, filters);
    // The external kind ends with grouping.clause(), the outbound kind with
    // grouping.groupClause().
    const SqlText result = SqlText(" select " + grouping.selectHead())
                               .append(totals)
                               .append(fromView(kind_))
                               .append(where)
                               .append(kind_.orderedSummary ? grouping.clause() : grouping.groupClause());
    // grouping() reads empty while showResult runs and holds this search's groups only after it
    // returns; drillDown reads them from there.
    grouping_ = Grouping();
    // The totals statement has the same condition with no grouping, giving one row of totals.
    showResult(result, SqlText("select ").append(totals).append(fromView(kind_)).append(where));
    grouping_ = grouping;
    // Filters are saved only when everything before succeeded; a thrown FilterError skips this.
    SaveFilters();
}

void DryGrainSummary::drillDown() {
    // The drill condition uses the current dates over the kind's date column; appendGroupValues
    // then adds the row's values for the columns of all the spec's boxes.
    DrillDown drill{dateRange(kind_.dateColumn, startDate(), endDate()), {}};
    QStringList columns;
    for (const FilterBoxSpec& box : spec().boxes)
        columns << box.column;
    appendGroupValues(drill, grouping_, columns,
                      [this](const QString& column) { return currentValue(column); });
    // The detail window is owned here and destroyed when drillDown returns.
    const std::unique_ptr<DetailReportWindow> detail = createDetail();
    detail->runPreset(drill, edtStart->date(), edtEnd->date(), this);
}

QString DryGrainSummary::statusLine(int rows, zv::data::Dataset& totals) const {
    return statusLineOf(rows, totals, kind_.weightEnding);
}

DryGrainDetail::DryGrainDetail(const ReportSpec& spec, const DryGrainKind& kind, QWidget* owner)
    : DetailReportWindow(spec, owner), kind_(kind) {}

void DryGrainDetail::search() {
    ValidateFilters();
    const zv::Decimal standard = standardMoisture();
    // Read before PresetWhere is reset, so the filters are still skipped after the preset is gone.
    const bool preset = PresetWhere.has_value();
    SqlText condition;
    if (preset) {
        condition = *PresetWhere;
    } else {
        const FilterTexts filters = readFilters();
        condition = dateRange(kind_.dateColumn, filters.start, filters.end);
        appendDetailBoxes(condition, filters);
        appendTextBoxes(condition);
    }
    // Every view column plus the computed dry weight under the given standard moisture.
    const SqlText result = SqlText(" select *,")
                               .append(dryGrainWeight(standard))
                               .append(" as 干粮净重 " + fromView(kind_))
                               .append(condition);
    // Only 净重 is totalled, which is the field statusLineOf reads.
    const SqlText totals = SqlText("select sum(净重) as 净重" + fromView(kind_)).append(condition);
    // Cleared before showing, so the next search reads the boxes again.
    PresetWhere.reset();
    showResult(result, totals);
    // A drill-down search leaves the saved filters untouched.
    if (!preset)
        SaveFilters();
}

void DryGrainDetail::drillDown() {
    // Opens the kind's voucher detail window class with its caption.
    openVoucherDetail(kind_.voucherDetail, kind_.voucherCaption);
}

QString DryGrainDetail::statusLine(int rows, zv::data::Dataset& totals) const {
    return statusLineOf(rows, totals, kind_.weightEnding);
}

} // namespace hestova::reports
