/*
 * Checks the inbound report builders against exact SQL text: the summary and totals statements for
 * each filter state, the detail condition with its bound values and display form, the drill-down
 * condition built from a summary row, the status line, the distribution by period and the contains
 * pattern. Most tests start from dated(), whose two dates always lead the bound values as ISO
 * texts. The expected statements are assembled from the same pieces the builders emit, spaces
 * included, so a change of spacing breaks these tests just as a change of columns does.
 */
#include "DistributionConditions.h"
#include "InboundReportConditions.h"

#include <gtest/gtest.h>

namespace {

using namespace hestova::reports;

// Converts to std::string so that EXPECT_EQ compares and prints plain strings.
std::string str(const QString& text) {
    return text.toStdString();
}

// The text of each bound value, in bind order, so one vector comparison checks both the values and
// their positions against the ? placeholders.
std::vector<std::string> texts(const zv::odbc::Params& values) {
    std::vector<std::string> out;
    for (const auto& value : values)
        out.push_back(value.toText());
    return out;
}

// These bind as "2024-05-01" and "2024-05-31"; the end is compared with <adddate(?,1), so the
// whole last day falls within the range.
const QDate kStart(2024, 5, 1);
const QDate kEnd(2024, 5, 31);

InboundFilters dated() {
    InboundFilters f;
    f.start = kStart;
    f.end = kEnd;
    return f;
}

// The aggregate select list expected under the price type 实际单价, spacing included; the
// standard-price test checks its second columns instead.
const char* const kAggregates =
    "count(*) as 车数,sum(净重) as 净重, sum(干粮净重) as 干粮净重,  round((100-(sum(干粮净重) "
    "/sum(净重))*100)/"
    "扣量标准 + 标准水分,3) as 平均水分,sum(应付款) as 应付款,sum(卸车费2) as 卸车费,sum(运费补贴) as "
    "运费补贴,"
    "sum(扣整晒费1) as 扣整晒费,sum(实付款) as 实付款, sum(水扣量2) as 水扣量, sum(掺杂扣重) as 掺杂扣重";

TEST(SummaryStatement, FilterStatesGiveTheirSkeleton) {
    struct Case {
        const char* name;
        void (*set)(InboundFilters&);
        // head ends with a comma so that it joins directly onto kAggregates; the loop drops that
        // comma to get the group list.
        const char* head;  // group columns at the head of the select list
        const char* where; // after the date range
        const char* dateColumn;
        std::vector<std::string> values; // after the two dates
    };
    // Settled and invoiced states date rows by 结算时间, while unsettled, all-groups and unset states
    // keep 皮重时间. Invoiced states write their condition literally and add no bound value.
    const Case cases[] = {
        {"grand totals", [](InboundFilters&) {}, "", "", "皮重时间", {}},
        {"all groups by settlement and variety",
         [](InboundFilters& f) {
             f.settlement = "所有分组";
             f.variety = "玉米";
         },
         "结算类型,原粮品名,",
         " and 原粮品名=?",
         "皮重时间",
         {"玉米"}},
        {"settled",
         [](InboundFilters& f) { f.settlement = "已结算"; },
         "结算类型,",
         " and 结算类型=?",
         "结算时间",
         {"已结算"}},
        {"invoiced",
         [](InboundFilters& f) { f.settlement = "已开票"; },
         "结算类型,",
         " and 结算类型='已结算' and 开票状态=2 ",
         "结算时间",
         {}},
        {"typed invoice state 3",
         [](InboundFilters& f) { f.settlement = "已结算3"; },
         "结算类型,",
         " and 结算类型='已结算' and 开票状态=3 ",
         "结算时间",
         {}},
        {"unsettled by tare time",
         [](InboundFilters& f) { f.settlement = "未结算"; },
         "结算类型,",
         " and 结算类型=?",
         "皮重时间",
         {"未结算"}},
        {"township totals, branch groups, numbers bound",
         [](InboundFilters& f) {
             // Under a township or county report, every box that is set adds its column to the
             // groups. Only a specific value also adds a condition: 14.5 both groups and filters,
             // while 所有分组 only groups.
             f.reportType = "乡汇总";
             f.corp = "所有分组";
             f.moisture = "14.5";
             f.testWeight = "所有分组";
         },
         "分厂,县,乡,水分,容重,",
         " and 水分=?",
         "皮重时间",
         {"14.5"}},
        {"county totals of one branch and nature",
         [](InboundFilters& f) {
             f.reportType = "县汇总";
             f.corp = "一分厂";
             f.nature = "议价";
             f.form = "干粮";
             f.grade = "所有分组";
         },
         "分厂,县,收购性质,型态,等级,",
         " and 分厂=? and 收购性质=? and 型态=?",
         "皮重时间",
         {"一分厂", "议价", "干粮"}},
    };
    // Each case starts from fresh dated filters, so the boxes of one case never leak into the
    // next.
    for (const Case& c : cases) {
        InboundFilters f = dated();
        c.set(f);
        const SummaryStatements s = buildInboundSummary(f, "实际单价");
        const QString dates = QString(" where %1>=? and %1<adddate(?,1) ").arg(c.dateColumn);
        // For example, "结算类型,原粮品名," becomes "结算类型,原粮品名", which gives " group by 结算类型,原粮品名 order by
        // 结算类型,原粮品名". An empty head gives no tail.
        QString groups = QString(c.head);
        groups.chop(1);
        const QString tail = groups.isEmpty() ? "" : " group by " + groups + " order by " + groups;
        EXPECT_EQ(str(s.result.sql()), " select " + std::string(c.head) + kAggregates +
                                           " from v_foodin_rkjs3 " + str(dates) + c.where + str(tail))
            << c.name;
        // The totals statement keeps the same condition but has no group columns and no group by,
        // so it yields a single row.
        EXPECT_EQ(str(s.totals.sql()),
                  std::string("select ") + kAggregates + " from v_foodin_rkjs3 " + str(dates) + c.where)
            << c.name;
        // The two dates come first, then the case's values in the order of their conditions.
        std::vector<std::string> values{"2024-05-01", "2024-05-31"};
        values.insert(values.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(texts(s.result.values()), values) << c.name;
        EXPECT_EQ(texts(s.totals.values()), values) << c.name;
        EXPECT_EQ(str(s.grouping.groups.join(',')), str(groups)) << c.name;
        // Every settlement text in these cases is recognised, so none of them resets the box.
        EXPECT_FALSE(s.settlementReset) << c.name;
    }
}

// Standard price sums the columns suffixed 2 under the same aliases. 卸车费2 and 水扣量2 are summed
// under both price types.
TEST(SummaryStatement, StandardPriceTotalsTheSecondColumns) {
    const QString sql = buildInboundSummary(dated(), "标准单价").result.sql();
    for (const char* part : {"sum(应付款2) as 应付款", "sum(扣整晒费2) as 扣整晒费", "sum(实付款2) as 实付款",
                             "sum(卸车费2) as 卸车费", "sum(水扣量2) as 水扣量"})
        EXPECT_TRUE(sql.contains(part)) << part;
    EXPECT_FALSE(sql.contains("sum(应付款)"));
}

// An unrecognised settlement text is treated as all. The date column stays 皮重时间, no settlement
// condition or group is added, and settlementReset is set. The empty settlement piece leaves two
// spaces before " and 原粮品名=?".
TEST(SummaryStatement, UnknownSettlementTypeReadsAsAll) {
    InboundFilters f = dated();
    f.settlement = "半结算";
    f.variety = "玉米";
    const SummaryStatements s = buildInboundSummary(f, "实际单价");
    EXPECT_TRUE(s.settlementReset);
    EXPECT_TRUE(s.result.sql().contains(" where 皮重时间>=? and 皮重时间<adddate(?,1)  and 原粮品名=?"));
    EXPECT_FALSE(s.grouping.shown.contains("结算类型"));
}

TEST(SummaryStatement, NumericBoxesRefuseOtherText) {
    // Pointers to members let one loop fill each numeric box in turn and expect that box's own
    // message.
    const std::pair<QString InboundFilters::*, const char*> cases[] = {
        {&InboundFilters::moisture, "“水分”必须是数字！"},
        {&InboundFilters::testWeight, "“容重”必须是数字！"}};
    for (const auto& [box, message] : cases) {
        InboundFilters f = dated();
        // Text with a quote does not parse as a number, so both builders must throw instead of
        // binding it.
        f.*box = "14' or 1=1 --";
        try {
            buildInboundSummary(f, "实际单价");
            // Reached only when no FilterError was thrown.
            ADD_FAILURE() << message;
        } catch (const FilterError& e) {
            EXPECT_STREQ(e.what(), message);
        }
        try {
            buildInboundDetailCondition(f);
            ADD_FAILURE() << message;
        } catch (const FilterError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// The detail condition keeps the order of the boxes. 未开票 switches to 结算时间 with a literal invoice
// condition. 所有分组 in the nature box is bound as a plain value here, unlike in the summary.
TEST(DetailCondition, BoxesInTheirOrder) {
    InboundFilters f = dated();
    f.corp = "";
    f.settlement = "未开票";
    f.variety = "玉米";
    f.nature = "所有分组"; // a literal text here
    f.form = "干粮";
    f.moisture = "14";
    // The voucher number is trimmed before binding: " 12 " binds as "12".
    f.voucherNo = " 12 ";
    const DetailCondition d = buildInboundDetailCondition(f);
    EXPECT_EQ(str(d.where.sql()), " where 结算时间>=? and 结算时间<adddate(?,1)  and 结算类型='已结算' and "
                                  "开票状态=1  and 原粮品名=? and "
                                  "收购性质=? and 型态=? and 水分=? and 凭证号=?");
    EXPECT_EQ(texts(d.where.values()),
              (std::vector<std::string>{"2024-05-01", "2024-05-31", "玉米", "所有分组", "干粮", "14", "12"}));
    // The display form puts the values in place of the placeholders: texts are quoted, while
    // moisture and voucher number appear as bare numbers.
    EXPECT_EQ(str(d.where.display()),
              " where 结算时间>='2024-05-01' and 结算时间<adddate('2024-05-31',1)  and 结算类型='已结算' and "
              "开票状态=1 "
              " and 原粮品名='玉米' and 收购性质='所有分组' and 型态='干粮' and 水分=14 and 凭证号=12");

    // A voucher number of spaces only drops its condition. The unknown settlement text resets the
    // box and returns to 皮重时间.
    f.voucherNo = "   ";
    f.settlement = "其它";
    const DetailCondition blank = buildInboundDetailCondition(f);
    EXPECT_TRUE(blank.settlementReset);
    EXPECT_FALSE(blank.where.sql().contains("凭证号"));
    EXPECT_TRUE(blank.where.sql().startsWith(" where 皮重时间>=?"));

    // A voucher number that is not numeric throws instead of being bound.
    f.voucherNo = "12a";
    EXPECT_THROW(buildInboundDetailCondition(f), FilterError);
}

// Each group column of the summary becomes an equality on the clicked row's value. The settlement
// box chooses the date column: 所有分组 stays on 皮重时间 even for a settled row, while 已开票 uses 结算时间 and
// keeps its invoice condition. A NULL value gives "is null", which differs from an empty text.
// boxes carries only the values shown, for example 水分 as "14.0".
TEST(DrillDown, RowConditionsFollowTheSummary) {
    struct Case {
        const char* name;
        QStringList groups;
        QString settlementBox;
        QHash<QString, zv::odbc::Value> row;
        const char* where;
        QHash<QString, QString> boxes;
    };
    const Case cases[] = {
        {"settled row of all groups stays on tare time",
         {"结算类型", "原粮品名"},
         "所有分组",
         {{"结算类型", "已结算"}, {"原粮品名", "玉米"}},
         " where 皮重时间>=? and 皮重时间<adddate(?,1)  and 结算类型=? and 原粮品名=?",
         {{"结算类型", "已结算"}, {"原粮品名", "玉米"}}},
        {"invoiced row by settlement time",
         {"结算类型"},
         "已开票",
         {{"结算类型", "已结算"}},
         " where 结算时间>=? and 结算时间<adddate(?,1)  and 开票状态=2  and 结算类型=?",
         {{"结算类型", "已结算"}}},
        {"township within its county, NULL apart from empty",
         {"县", "乡", "水分"},
         "所有",
         {{"县", "东山县"},
          {"乡", zv::odbc::Value()},
          {"水分", zv::odbc::Value(*zv::Decimal::parse("14.0"))}},
         " where 皮重时间>=? and 皮重时间<adddate(?,1)  and 县=? and 乡 is null  and 水分=?",
         {{"水分", "14.0"}}},
        {"grand totals", {}, "所有", {}, " where 皮重时间>=? and 皮重时间<adddate(?,1) ", {}},
    };
    for (const Case& c : cases) {
        Grouping grouping;
        for (const QString& column : c.groups)
            grouping.add(column);
        // The row reader looks up each column. A column missing from the row yields a default
        // Value, as QHash::value does.
        const DrillDown d = inboundDrillDown(
            grouping, [&](const QString& column) { return c.row.value(column); }, c.settlementBox, kStart,
            kEnd);
        EXPECT_EQ(str(d.where.sql()), c.where) << c.name;
        EXPECT_EQ(d.boxes, c.boxes) << c.name;
    }
}

TEST(StatusLine, Formats) {
    const auto dec = [](const char* text) {
        return *zv::Decimal::parse(text);
    };
    // With zero records only the count is shown. Otherwise weights carry thousands separators and
    // money has two decimals, so 96369.305 rounds to 96,369.31.
    EXPECT_EQ(str(inboundStatusLine(0, {}, {}, {}, {})), " 记录数：0 。 ");
    EXPECT_EQ(str(inboundStatusLine(3, dec("1234567"), dec("97110"), dec("174.5"), dec("96369.305"))),
              " 记录数：3 总净重：1,234,567 公斤；总应付款：97,110.00 元；总卸车费：174.50 "
              "元；总实付款：96,369.31元。");
}

// The period expression leads both the select list (as 时间) and the groups, and the rows are
// ordered by 时间. A month is left(date(column),7), a yyyy-MM text. The totals are the same as the
// summary's.
TEST(Distribution, PeriodLeadsTheGroupsAndOrdersTheRows) {
    InboundFilters f = dated();
    f.settlement = "已结算";
    f.reportType = "县汇总";
    const SummaryStatements s = buildDistribution(f, "实际单价", Period::Month);
    const std::string sql = str(s.result.sql());
    EXPECT_EQ(sql.substr(0, sql.find("count(*)")), " select left(date(结算时间),7) as 时间,结算类型,县,");
    EXPECT_EQ(sql.substr(sql.find(" group by")),
              " group by left(date(结算时间),7),结算类型,县 order by 时间 ");
    EXPECT_EQ(s.totals.sql(), buildInboundSummary(f, "实际单价").totals.sql());

    // With 所有 and 总计 the period is the only group, and it uses 皮重时间 because no settlement state is
    // chosen.
    f.settlement = "所有";
    f.reportType = "总计";
    EXPECT_TRUE(str(buildDistribution(f, "实际单价", Period::Year).result.sql())
                    .ends_with(" group by year(皮重时间) order by 时间 "));
    EXPECT_TRUE(str(buildDistribution(f, "实际单价", Period::Day).result.sql())
                    .starts_with(" select date(皮重时间) as 时间,"));
}

TEST(Distribution, PeriodsAndTheirDays) {
    EXPECT_EQ(periodOf("年"), Period::Year);
    EXPECT_EQ(periodOf("日"), Period::Day);
    // Only the period words shown map to periods; 所有, empty text and 月份 throw.
    for (const char* text : {"所有", "", "月份"})
        EXPECT_THROW(periodOf(text), FilterError) << text;

    struct Case {
        Period period;
        const char* text;
        QDate first;
        QDate last;
    };
    // periodDays gives the first and last day of the period named by the text. February 2024 ends
    // on the 29th; 2100 is divisible by 100 but not by 400, so its February ends on the 28th.
    const Case cases[] = {
        {Period::Month, "2024-02", {2024, 2, 1}, {2024, 2, 29}},
        {Period::Month, "2023-02", {2023, 2, 1}, {2023, 2, 28}},
        {Period::Month, "2100-02", {2100, 2, 1}, {2100, 2, 28}},
        {Period::Month, "2024-04", {2024, 4, 1}, {2024, 4, 30}},
        {Period::Year, "2024", {2024, 1, 1}, {2024, 12, 31}},
        {Period::Day, "2024-02-10", {2024, 2, 10}, {2024, 2, 10}},
    };
    for (const Case& c : cases) {
        const auto days = periodDays(c.period, c.text);
        ASSERT_TRUE(days) << c.text;
        EXPECT_EQ(days->first, c.first) << c.text;
        EXPECT_EQ(days->second, c.last) << c.text;
    }
    // Text that does not fit the period's form gives an empty result.
    EXPECT_FALSE(periodDays(Period::Month, "2024"));
    EXPECT_FALSE(periodDays(Period::Day, ""));
}

TEST(ContainsPattern, TakesTheTextLiterally) {
    EXPECT_EQ(containsPattern("张三").toText(), "%张三%");
    // The pattern wraps the text in % and escapes % and _ with a backslash so they match
    // literally: "5%_a" becomes "%5\%\_a%".
    EXPECT_EQ(containsPattern("5%_a").toText(), "%5\\%\\_a%");
    SqlText where;
    // The box value 所有 adds no condition, so the where stays empty.
    applyContainsBox(where, "司机姓名", "所有");
    EXPECT_TRUE(where.isEmpty());
}

} // namespace
