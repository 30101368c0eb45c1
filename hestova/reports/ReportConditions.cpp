/*
 * Builds report statements from the texts of filter boxes. SqlText keeps statement text and its
 * parameter values side by side, and the apply* functions append " and ..." conditions to a where
 * clause while a Grouping collects the columns a summary groups by and shows. boxMode decides, for
 * each box, whether it adds nothing, only a group, or a condition. filterValue and
 * integerFilterValue turn a box's text into a parameter value and throw FilterError naming the box
 * when a number is needed and the text holds none. appendGroupValues turns one summary row back
 * into the conditions and box texts of its detail report.
 */
#include "ReportConditions.h"

#include "LikePattern.h"
#include "decimal/decimal.h"

namespace hestova::reports {

// Values go after the ones already held, so across successive appends the `?` placeholders and the
// values stay in the same order.
SqlText& SqlText::append(const QString& text, const zv::odbc::Params& values) {
    sql_ += text;
    values_.insert(values_.end(), values.begin(), values.end());
    return *this;
}

SqlText& SqlText::append(const SqlText& other) {
    return append(other.sql_, other.values_);
}

// Walks the text one character at a time and puts the next value in place of each `?`; a `?` after
// the last value stays as it is. Numbers are written bare, NULL as null, and every other kind is
// quoted with inner quotes doubled, e.g. O'Neil becomes 'O''Neil'.
QString SqlText::display() const {
    QString shown;
    std::size_t next = 0;
    for (const QChar c : sql_) {
        if (c != u'?' || next >= values_.size()) {
            shown += c;
            continue;
        }
        const zv::odbc::Value& value = values_[next++];
        const QString text = QString::fromStdString(value.toText());
        switch (value.kind()) {
        case zv::odbc::ValueKind::Null:
            shown += "null";
            break;
        case zv::odbc::ValueKind::Integer:
        case zv::odbc::ValueKind::Decimal:
        case zv::odbc::ValueKind::Float:
            shown += text;
            break;
        default:
            shown += "'" + QString(text).replace("'", "''") + "'";
        }
    }
    return shown;
}

BoxMode boxMode(const QString& text) {
    if (text == kAll)
        return BoxMode::All;
    if (text == kAllGroups)
        return BoxMode::AllGroups;
    return BoxMode::Value;
}

zv::odbc::Value filterValue(const QString& text, bool numeric, const QString& label) {
    if (!numeric)
        return zv::odbc::Value(text.toStdString());
    // Numbers are trimmed before parsing, so " 12.5 " is accepted; a text column gets the box's
    // text untrimmed.
    const auto number = zv::Decimal::parse(text.trimmed().toStdString());
    if (!number)
        throw FilterError(("“" + label + "”必须是数字！").toStdString());
    return zv::odbc::Value(*number);
}

zv::odbc::Value integerFilterValue(const QString& text, const QString& label) {
    bool number = false;
    const qlonglong value = text.trimmed().toLongLong(&number);
    if (!number)
        throw FilterError(("“" + label + "”必须是整数！").toStdString());
    return zv::odbc::Value(value);
}

zv::odbc::Value dateValue(const QDate& date) {
    return zv::odbc::Value::date({date.year(), date.month(), date.day()});
}

zv::odbc::Value dateTimeValue(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    return zv::odbc::Value::dateTime(
        {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()});
}

// The upper bound is the day after `end` and is exclusive, so a column holding times still matches
// all of the end day; with start equal to end, that whole single day matches.
SqlText dateBetween(const QString& column, const QDate& start, const QDate& end) {
    return SqlText().append(column + ">=? and " + column + "<adddate(?,1) ",
                            {dateValue(start), dateValue(end)});
}

SqlText dateRange(const QString& column, const QDate& start, const QDate& end) {
    return SqlText(" where ").append(dateBetween(column, start, end));
}

// Orders by the same columns, in the same order, as it groups by.
QString Grouping::clause() const {
    return groups.isEmpty() ? QString() : groupClause() + " order by " + groups.join(',');
}

QString Grouping::groupClause() const {
    return groups.isEmpty() ? QString() : " group by " + groups.join(',');
}

QString Grouping::selectHead() const {
    return groups.isEmpty() ? QString() : groups.join(',') + ',';
}

void applySummaryBox(SqlText& where, Grouping& grouping, const QString& column, const QString& text,
                     bool numeric, const QString& label) {
    // All touches neither the where clause nor the grouping; AllGroups groups without filtering;
    // Value filters and still groups, so the column stays in the summary's select list and its
    // drill-down.
    switch (boxMode(text)) {
    case BoxMode::All:
        return;
    case BoxMode::AllGroups:
        grouping.add(column);
        return;
    case BoxMode::Value:
        where.append(" and " + column + "=?", {filterValue(text, numeric, label)});
        grouping.add(column);
        return;
    }
}

void applyDetailBox(SqlText& where, const QString& column, const QString& text, bool numeric,
                    const QString& label) {
    if (boxMode(text) != BoxMode::All)
        where.append(" and " + column + "=?", {filterValue(text, numeric, label)});
}

// The text is passed through workflows::likeLiteral and wrapped in % on both sides, so it may
// match anywhere in the column.
zv::odbc::Value containsPattern(const QString& text) {
    return ("%" + workflows::likeLiteral(text) + "%").toStdString();
}

void applyContainsBox(SqlText& where, const QString& column, const QString& text) {
    if (boxMode(text) != BoxMode::All)
        where.append(" and " + column + " like ?", {containsPattern(text)});
}

void appendRowValue(SqlText& where, const QString& column, const zv::odbc::Value& value) {
    // "column=NULL" matches no row, so a NULL group value needs "is null" to find its rows again.
    if (value.isNull())
        where.append(" and " + column + " is null ");
    else
        where.append(" and " + column + "=?", {value});
}

void appendGroupValues(DrillDown& drill, const Grouping& grouping, const QStringList& order,
                       const RowValue& row) {
    // Only columns that are in `order` and shown by the grouping are used, in `order`'s sequence.
    // Each value also becomes the detail box's text through toText.
    for (const QString& column : order) {
        if (!grouping.shown.contains(column))
            continue;
        const zv::odbc::Value value = row(column);
        appendRowValue(drill.where, column, value);
        drill.boxes.insert(column, QString::fromStdString(value.toText()));
    }
}

} // namespace hestova::reports
