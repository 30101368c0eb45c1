// The Excel day statements of the inbound day report, written onto the sheets of their templates.
#pragma once

#include "data/dataset.h"

#include <QString>

namespace zv::excel {
class Worksheet;
}

namespace hestova::reports {

struct StatementHeading {
    int year = 0;
    QString startText; // the first and last day in the program's short date format
    QString endText;
    QString variety;
    QString nature;
    QString branch;
    bool standardPrice = false; // pricing mode "标准单价"
};

// "日期：" + start, followed by " 到 " + end when the days differ.
QString statementDateText(const StatementHeading& heading);

// The day statement: heading cells, one detail row per row of `detail` (the grade-and-moisture
// grid), one row per grade of `grades`, and the totals, each row inserted from row 5 on so that
// the template's rows below move down. Columns M and P are filled only where the template's M4
// and P4 are not empty. Returns the last row written.
int writeDayStatement(zv::excel::Worksheet& sheet, const StatementHeading& heading,
                      const zv::data::Dataset& detail, const zv::data::Dataset& grades);

// The statement of the state reserve: detail rows with a subtotal after each grade and the total,
// halved since it counts the details and the subtotals. The last subtotal and the total take the
// template's two rows below the block. Returns the last row written.
int writeReserveDayStatement(zv::excel::Worksheet& sheet, const StatementHeading& heading,
                             const zv::data::Dataset& detail);

} // namespace hestova::reports
