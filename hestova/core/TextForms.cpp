/*
 * Turns database values into display text through a switch on each value's kind. Dates follow a
 * short-date pattern held in a file-level string, which setShortDateFormat replaces for every
 * later call.
 */
#include "TextForms.h"

#include <QDate>
#include <QTime>

namespace hestova {
namespace {

QString shortDate = "yyyy-MM-dd";

// Trailing zeros are trimmed only when the text has a point: "14.500" gives "14.5", "10.00" gives
// "10", "-0.00" ends as "-0" and becomes "0", and "100" is left as it is.
QString plainDecimal(std::string text) {
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return QString::fromStdString(text);
}

} // namespace

QString shortDateFormat() {
    return shortDate;
}

void setShortDateFormat(const QString& format) {
    shortDate = format;
}

QString textOf(const zv::odbc::Value& value) {
    using zv::odbc::ValueKind;
    switch (value.kind()) {
    case ValueKind::Null:
        return {};
    case ValueKind::Decimal:
        return plainDecimal(value.toText());
    case ValueKind::Date: {
        const auto d = value.dateTimeParts();
        return QDate(d.year, d.month, d.day).toString(shortDate);
    }
    case ValueKind::DateTime: {
        const auto d = value.dateTimeParts();
        QString text = QDate(d.year, d.month, d.day).toString(shortDate);
        // A time of 8:05 adds " 8:05:00", since the hour pattern has no leading zero.
        if (d.hour != 0 || d.minute != 0 || d.second != 0)
            text += " " + QTime(d.hour, d.minute, d.second).toString("H:mm:ss");
        return text;
    }
    case ValueKind::Time: {
        const auto d = value.dateTimeParts();
        return QTime(d.hour, d.minute, d.second).toString("H:mm:ss");
    }
    default:
        // Integers and every other kind use the driver's own text.
        return QString::fromStdString(value.toText());
    }
}

} // namespace hestova
