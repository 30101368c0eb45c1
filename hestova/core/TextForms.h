#pragma once

#include "odbc/value.h"

#include <QString>

namespace hestova {

// The program-wide short date format (Qt pattern). It starts as "yyyy-MM-dd" and becomes
// "yyyyMMdd" for the rest of the run once the daily dump has found its tool.
QString shortDateFormat();
void setShortDateFormat(const QString& format);

// The text form of a database value wherever the program turns one into text: integers in
// decimal, decimals in plain form without trailing zeros ("14.5"), dates in the short date format,
// date-times as short date, a blank and the long time "H:mm:ss" (the time left out at midnight),
// NULL as the empty text.
QString textOf(const zv::odbc::Value& value);

// A statement parameter from a window's text.
inline zv::odbc::Value qv(const QString& text) {
    return zv::odbc::Value(text.toStdString());
}

} // namespace hestova
