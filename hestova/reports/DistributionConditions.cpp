/*
 * Regroups the inbound summary under a time key for the distribution report, maps the 分组类型 text to
 * a period, and turns a result row's 时间 text back into its first and last day.
 */
#include "DistributionConditions.h"

namespace hestova::reports {

Period periodOf(const QString& text) {
    if (text == u"年")
        return Period::Year;
    if (text == u"月")
        return Period::Month;
    if (text == u"日")
        return Period::Day;
    throw FilterError("“分组类型”只能是“年”、“月”或“日”！");
}

SummaryStatements buildDistribution(const InboundFilters& filters, const QString& priceMode, Period period) {
    SummaryStatements s = buildInboundSummary(filters, priceMode);
    // Example keys for the day 2024-02-10: Day gives the date itself, Month takes the first 7
    // characters ("2024-02"), Year gives year() of the column (2024).
    const QString day = "date(" + s.dateColumn + ")";
    const QString key = period == Period::Day     ? day
                        : period == Period::Month ? "left(" + day + ",7)"
                                                  : "year(" + s.dateColumn + ")";
    // The time key leads the group by, ahead of the summary's own groups; result is rebuilt in
    // full, while totals and where are kept from the summary unchanged.
    const QStringList keys = QStringList{key} + s.grouping.groups;
    s.result = SqlText(" select " + key + " as 时间," + s.grouping.selectHead() + s.aggregates +
                       " from v_foodin_rkjs3 ")
                   .append(s.where)
                   .append(" group by " + keys.join(',') + " order by 时间 ");
    return s;
}

std::optional<std::pair<QDate, QDate>> periodDays(Period period, const QString& text) {
    switch (period) {
    case Period::Day: {
        const QDate day = QDate::fromString(text, "yyyy-MM-dd");
        return day.isValid() ? std::optional(std::pair(day, day)) : std::nullopt;
    }
    case Period::Month: {
        const QDate first = QDate::fromString(text + "-01", "yyyy-MM-dd");
        // The last day is the first of the next month less one day, e.g. "2024-02" gives
        // 2024-02-01 to 2024-02-29.
        return first.isValid() ? std::optional(std::pair(first, first.addMonths(1).addDays(-1)))
                               : std::nullopt;
    }
    case Period::Year: {
        const QDate first = QDate::fromString(text + "-01-01", "yyyy-MM-dd");
        return first.isValid() ? std::optional(std::pair(first, QDate(first.year(), 12, 31))) : std::nullopt;
    }
    }
    // Reached only for a value outside the three periods.
    return std::nullopt;
}

} // namespace hestova::reports
