#pragma once

// Statements of the report windows built from their boxes' texts, without widgets: the statement
// text with `?` placeholders, the values apart, and a display copy with the values written in.

#include "odbc/connection.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace hestova::reports {

// A box's text that a search refuses; what() is the message naming the box.
class FilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Statement text with placeholders and their values.
class SqlText {
public:
    SqlText() = default;
    explicit SqlText(QString text) : sql_(std::move(text)) {}

    // Appends text whose `?` placeholders take the values in order.
    SqlText& append(const QString& text, const zv::odbc::Params& values = {});
    SqlText& append(const SqlText& other);

    const QString& sql() const { return sql_; }
    const zv::odbc::Params& values() const { return values_; }
    // The statement with the values written in (texts and dates quoted), as the user reads it.
    QString display() const;
    bool isEmpty() const { return sql_.isEmpty(); }

private:
    QString sql_;
    zv::odbc::Params values_;
};

// What the text of a filter box means: "所有" no condition and not grouped; "所有分组" grouped
// without a condition; any other text a condition on the column, and grouped.
enum class BoxMode { All, AllGroups, Value };
BoxMode boxMode(const QString& text);

inline const QString kAll = QStringLiteral("所有");
inline const QString kAllGroups = QStringLiteral("所有分组");

// What a search reads from a report window: the texts of its filter boxes by object name, the
// date range and, in a window with time boxes, the times of day it starts and ends at.
struct FilterTexts {
    QHash<QString, QString> texts;
    QDate start;
    QDate end;
    QTime startTime{0, 0};
    QTime endTime{23, 59, 59};

    QDateTime from() const { return QDateTime(start, startTime); }
    QDateTime to() const { return QDateTime(end, endTime); }

    // The box's text; `absent` for a box the window lacks.
    QString text(const QString& box, const QString& absent = kAll) const { return texts.value(box, absent); }
};

// A text value, or for a numeric column the number it holds (FilterError naming `label` when it
// holds none).
zv::odbc::Value filterValue(const QString& text, bool numeric, const QString& label);

// A whole number (FilterError naming `label` when the text holds none).
zv::odbc::Value integerFilterValue(const QString& text, const QString& label);

zv::odbc::Value dateValue(const QDate& date);
zv::odbc::Value dateTimeValue(const QDateTime& moment);

// "<column>>=? and <column><adddate(?,1) ": both days included.
SqlText dateBetween(const QString& column, const QDate& start, const QDate& end);
// " where " and dateBetween.
SqlText dateRange(const QString& column, const QDate& start, const QDate& end);

// The grouping of a summary: group columns in order and the columns its grid shows.
struct Grouping {
    QStringList groups;
    QSet<QString> shown;

    void add(const QString& column) {
        groups.append(column);
        shown.insert(column);
    }
    // " group by a,b order by a,b", "" without groups.
    QString clause() const;
    // " group by a,b", "" without groups.
    QString groupClause() const;
    // "a,b," — the group columns at the head of the select list.
    QString selectHead() const;
};

// A filter box of a summary: "所有" hides the column, "所有分组" groups by it, a value also adds
// " and <column>=?".
void applySummaryBox(SqlText& where, Grouping& grouping, const QString& column, const QString& text,
                     bool numeric = false, const QString& label = {});

// A filter box of a detail report: any text but "所有" adds " and <column>=?".
void applyDetailBox(SqlText& where, const QString& column, const QString& text, bool numeric = false,
                    const QString& label = {});

// A LIKE pattern matching every text that contains `text` taken literally.
zv::odbc::Value containsPattern(const QString& text);

// A detail report's box that matches part of a name: any text but "所有" adds " and <column> like ?"
// with the containsPattern of the text.
void applyContainsBox(SqlText& where, const QString& column, const QString& text);

// A drill-down condition on a row's value: " and <column>=?", or " and <column> is null " for NULL,
// so that a group of empty texts and a group of NULLs each find their own rows.
void appendRowValue(SqlText& where, const QString& column, const zv::odbc::Value& value);

// A summary row handed to its detail report: the condition and the texts of the detail's boxes by
// the column they filter.
struct DrillDown {
    SqlText where;
    QHash<QString, QString> boxes;
};
// A value of the current row by column.
using RowValue = std::function<zv::odbc::Value(const QString& column)>;

// The row's group columns in `order` that the grouping shows, each a condition on the row's value
// and a box text.
void appendGroupValues(DrillDown& drill, const Grouping& grouping, const QStringList& order,
                       const RowValue& row);

} // namespace hestova::reports
