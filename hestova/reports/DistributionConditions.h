#pragma once

// The distribution report's statements: the inbound summary spread over days, months or years.

#include "InboundReportConditions.h"

#include <optional>
#include <utility>

namespace hestova::reports {

enum class Period { Year, Month, Day };

// "年", "月" or "日"; FilterError naming the box 分组类型 for any other text.
Period periodOf(const QString& text);

// The inbound summary grouped by the period of its date column first, its rows selected with the
// period text as 时间 and ordered by it.
SummaryStatements buildDistribution(const InboundFilters& filters, const QString& priceMode, Period period);

// The first and last day of the period a row's 时间 names ("2024", "2024-02", "2024-02-10"); nullopt
// when the text names no period of that kind.
std::optional<std::pair<QDate, QDate>> periodDays(Period period, const QString& text);

} // namespace hestova::reports
