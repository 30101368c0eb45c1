/*
 * Turns the inbound reports' box texts into statements over v_foodin_rkjs3. The settlement type
 * picks the date column and extra conditions and is used by both builders; the summary adds
 * grouping columns and the pricing mode's aggregates, while the detail adds plain box conditions
 * and the voucher number. A clicked summary row is turned back into a detail condition plus box
 * texts. The summary also keeps its condition, aggregates and date column so the distribution
 * report can rebuild its result from them.
 */
#include "InboundReportConditions.h"

#include "InboundVoucherColumns.h"
#include "text/format_float.h"

namespace hestova::reports {
namespace {

const QString kTareTime = QStringLiteral("皮重时间");
const QString kSettleTime = QStringLiteral("结算时间");
const QString kSettled = QStringLiteral("已结算");
const QString kStandardPrice = QStringLiteral("标准单价");

// The summary's and detail's boxes after 分厂, in their order: column, box text, numeric, label.
struct BoxColumn {
    const char* column;
    QString InboundFilters::*text;
    bool numeric;
    const char* label;
};

// Maps to 开票状态 1, 2 or 3; any other text gives an empty string, which inboundSettlement takes to
// mean the type is no invoice state.
QString invoiceState(const QString& settlement) {
    if (settlement == u"未开票")
        return " and 开票状态=1 ";
    if (settlement == u"已开票")
        return " and 开票状态=2 ";
    if (settlement == u"已结算3")
        return " and 开票状态=3 ";
    return {};
}

// 标准单价 sums 应付款2, 扣整晒费2 and 实付款2; any other mode sums 应付款, 扣整晒费1 and 实付款. Both sum 卸车费2 and 水扣量2
// and compute the same average moisture.
QString summaryAggregates(const QString& priceMode) {
    const QString moisture =
        " round((100-(sum(干粮净重) /sum(净重))*100)/扣量标准 + 标准水分,3) as 平均水分,";
    if (priceMode == kStandardPrice)
        return "count(*) as 车数,sum(净重) as 净重, sum(干粮净重) as 干粮净重, " + moisture +
               "sum(应付款2) as 应付款,sum(卸车费2) as 卸车费,sum(运费补贴) as 运费补贴,"
               "sum(扣整晒费2) as 扣整晒费,sum(实付款2) as 实付款, sum(水扣量2) as 水扣量, "
               "sum(掺杂扣重) as 掺杂扣重";
    return "count(*) as 车数,sum(净重) as 净重, sum(干粮净重) as 干粮净重, " + moisture +
           "sum(应付款) as 应付款,sum(卸车费2) as 卸车费,sum(运费补贴) as 运费补贴,"
           "sum(扣整晒费1) as 扣整晒费,sum(实付款) as 实付款, sum(水扣量2) as 水扣量, sum(掺杂扣重) as "
           "掺杂扣重";
}

const char* const kView = " from v_foodin_rkjs3 ";

} // namespace

// Only reportType and voucherNo pass an explicit fallback.
InboundFilters inboundFilters(const FilterTexts& t) {
    InboundFilters f;
    f.corp = t.text("edtCorp");
    f.reportType = t.text("edtBBLX", f.reportType);
    f.settlement = t.text("edtJSLX");
    f.variety = t.text("edtYLPM");
    f.nature = t.text("edtSGXZ");
    f.moisture = t.text("edtSF");
    f.testWeight = t.text("edtRZ");
    f.form = t.text("edtXT");
    f.grade = t.text("edtDJ");
    f.voucherNo = t.text("edtPZH", {});
    f.start = t.start;
    f.end = t.end;
    return f;
}

SettlementRule inboundSettlement(const QString& type) {
    // Default: tare time, no conditions, known; "所有" and kAllGroups return it as is.
    SettlementRule rule{kTareTime, {}, true};
    if (type == kAll || type == kAllGroups)
        return rule;
    // Example: "已开票" selects by 结算时间 with " and 结算类型='已结算' and 开票状态=2 "; "未结算" keeps tare time;
    // any other text stays on tare time with no conditions and known false.
    if (type == kSettled) {
        rule.dateColumn = kSettleTime;
        rule.conditions.append(" and 结算类型=?", {type.toStdString()});
    } else if (!invoiceState(type).isEmpty()) {
        rule.dateColumn = kSettleTime;
        rule.conditions.append(" and 结算类型='已结算'" + invoiceState(type));
    } else if (type == u"未结算") {
        rule.conditions.append(" and 结算类型=?", {type.toStdString()});
    } else {
        rule.known = false;
    }
    return rule;
}

SummaryStatements buildInboundSummary(const InboundFilters& f, const QString& priceMode) {
    SummaryStatements s;
    const SettlementRule rule = inboundSettlement(f.settlement);
    s.settlementReset = !rule.known;
    SqlText where = dateRange(rule.dateColumn, f.start, f.end);
    where.append(rule.conditions);
    // The settlement type is grouped for kAllGroups and each known type, but not for "所有" or an
    // unknown text.
    if (rule.known && f.settlement != kAll)
        s.grouping.add("结算类型");
    // The order of these calls fixes the group order: 结算类型, 分厂, then 县 and 乡, then the table's
    // boxes.
    applySummaryBox(where, s.grouping, "分厂", f.corp);
    // 乡汇总 groups by 县 then 乡; 总计 or any other text adds no area groups.
    if (f.reportType == u"乡汇总") {
        s.grouping.add("县");
        s.grouping.add("乡");
    } else if (f.reportType == u"县汇总") {
        s.grouping.add("县");
    }
    static const BoxColumn boxes[] = {{"原粮品名", &InboundFilters::variety, false, "品名"},
                                      {"收购性质", &InboundFilters::nature, false, "性质"},
                                      {"水分", &InboundFilters::moisture, true, "水分"},
                                      {"容重", &InboundFilters::testWeight, true, "容重"},
                                      {"型态", &InboundFilters::form, false, "型态"},
                                      {"等级", &InboundFilters::grade, false, "等级"}};
    for (const BoxColumn& box : boxes)
        applySummaryBox(where, s.grouping, box.column, f.*box.text, box.numeric, box.label);

    const QString aggregates = summaryAggregates(priceMode);
    // Result and totals share the condition and aggregates; totals has no grouping, so it yields
    // one row.
    s.result.append(" select " + s.grouping.selectHead() + aggregates + kView)
        .append(where)
        .append(s.grouping.clause());
    s.totals.append("select " + aggregates + kView).append(where);
    // Kept for buildDistribution, which rebuilds result from these.
    s.where = where;
    s.aggregates = aggregates;
    s.dateColumn = rule.dateColumn;
    return s;
}

DetailCondition buildInboundDetailCondition(const InboundFilters& f) {
    DetailCondition d;
    const SettlementRule rule = inboundSettlement(f.settlement);
    d.settlementReset = !rule.known;
    d.where = dateRange(rule.dateColumn, f.start, f.end);
    d.where.append(rule.conditions);
    // An empty 分厂 text counts as "所有" here; the summary passes it unchanged.
    applyDetailBox(d.where, "分厂", f.corp.isEmpty() ? kAll : f.corp);
    // The detail lists 型态 and 等级 before 水分 and 容重, unlike the summary.
    static const BoxColumn boxes[] = {{"原粮品名", &InboundFilters::variety, false, "品名"},
                                      {"收购性质", &InboundFilters::nature, false, "性质"},
                                      {"型态", &InboundFilters::form, false, "型态"},
                                      {"等级", &InboundFilters::grade, false, "等级"},
                                      {"水分", &InboundFilters::moisture, true, "水分"},
                                      {"容重", &InboundFilters::testWeight, true, "容重"}};
    for (const BoxColumn& box : boxes)
        applyDetailBox(d.where, box.column, f.*box.text, box.numeric, box.label);
    // A blank voucher number adds nothing; otherwise it is bound as a parameter.
    if (!f.voucherNo.trimmed().isEmpty())
        d.where.append(" and 凭证号=?", {integerFilterValue(f.voucherNo, "凭证号")});
    return d;
}

QString inboundDetailColumns(const QString& priceMode) {
    // The detail's select list starts with 结算类型 before the voucher columns.
    return "结算类型," + workflows::inboundVoucherColumns(priceMode);
}

QString inboundDetailTotals(const QString& priceMode) {
    return workflows::inboundVoucherTotals(priceMode);
}

DrillDown inboundDrillDown(const Grouping& grouping, const RowValue& row, const QString& settlementBox,
                           const QDate& start, const QDate& end) {
    DrillDown d;
    const auto shown = [&](const char* column) {
        return grouping.shown.contains(column);
    };
    if (shown("结算类型")) {
        const QString settlement = QString::fromStdString(row("结算类型").toText());
        // A settled row is found by the settlement time unless the summary selected by tare time.
        if (settlement == kSettled && settlementBox != kAllGroups)
            d.where = dateRange(kSettleTime, start, end).append(invoiceState(settlementBox));
        else
            d.where = dateRange(kTareTime, start, end);
        // Example: a 已结算 row with box 已开票 selects by 结算时间 with 开票状态=2; with box kAllGroups it
        // selects by tare time. Either way the row's type is bound and becomes the 结算类型 box text.
        d.where.append(" and 结算类型=?", {settlement.toStdString()});
        d.boxes.insert("结算类型", settlement);
    } else {
        // Without a settlement group the drill-down always selects by tare time.
        d.where = dateRange(kTareTime, start, end);
    }
    // Townships are grouped within their county, and names repeat across counties.
    if (shown("县"))
        appendRowValue(d.where, "县", row("县"));
    if (shown("乡"))
        appendRowValue(d.where, "乡", row("乡"));
    // The remaining grouped columns add both a condition and a box text for the detail.
    appendGroupValues(d, grouping, {"原粮品名", "收购性质", "水分", "容重", "型态", "等级", "分厂"}, row);
    return d;
}

// Net weight is shown whole with separators, money with two decimals, e.g. 12345.6 becomes
// "12,345.60".
QString inboundStatusLine(int rows, const zv::Decimal& net, const zv::Decimal& payable,
                          const zv::Decimal& unloading, const zv::Decimal& paid) {
    if (rows == 0)
        return " 记录数：0 。 ";
    const auto money = [](const zv::Decimal& value) {
        return QString::fromStdString(zv::formatFloat("#,##0.00", value));
    };
    return " 记录数：" + QString::number(rows) + " 总净重：" +
           QString::fromStdString(zv::formatFloat("#,##0", net)) + " 公斤；总应付款：" + money(payable) +
           " 元；总卸车费：" + money(unloading) + " 元；总实付款：" + money(paid) + "元。";
}

} // namespace hestova::reports
