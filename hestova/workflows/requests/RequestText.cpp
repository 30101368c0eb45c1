/*
 * Encodes a quality change as "column:old->new;" text and reads it back, escaping only the
 * characters that could be taken for a separator. The escaping, splitAt and unescaped agree on
 * which backslashes are escapes: only one before a backslash, ";" or ">". So a split never lands
 * inside an escaped value, and unescaping removes exactly those backslashes. parseChanges splits
 * off each ";"-ended piece, takes the column up to its first ":" and cuts the values at the first
 * unescaped "->".
 */
#include "RequestText.h"

#include "decimal/decimal.h"

namespace hestova::workflows {
namespace {

QString escaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A ">" is escaped only right after "-", so "a->b" becomes "a-\>b" while a lone ">" stays
        // as it is; the column name is never passed through here.
        if (c == '\\' || c == ';' || (c == '>' && i > 0 && value[i - 1] == '-'))
            out += '\\';
        out += c;
    }
    return out;
}

bool isEscapable(QChar c) {
    return c == '\\' || c == ';' || c == '>';
}

// Splits at the unescaped separator `separator` found first; the parts keep their escapes.
std::optional<std::pair<QString, QString>> splitAt(const QString& text, const QString& separator) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Stepping over the escaped character keeps "\;" from ending a piece and "-\>" from
        // matching "->".
        if (text[i] == '\\' && i + 1 < text.size() && isEscapable(text[i + 1])) {
            ++i;
            continue;
        }
        if (QStringView(text).mid(i).startsWith(separator))
            return std::pair{text.left(i), text.mid(i + separator.size())};
    }
    return std::nullopt;
}

QString unescaped(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && isEscapable(value[i + 1]))
            ++i;
        out += value[i];
    }
    return out;
}

} // namespace

QString encodeChanges(const std::vector<ColumnChange>& changes) {
    QString text;
    for (const ColumnChange& change : changes)
        text += change.column + ':' + escaped(change.oldValue) + "->" + escaped(change.newValue) + ';';
    return text;
}

std::optional<std::vector<ColumnChange>> parseChanges(const QString& text) {
    std::vector<ColumnChange> changes;
    QString rest = text;
    while (!rest.isEmpty()) {
        const auto piece = splitAt(rest, ";");
        if (!piece)
            return std::nullopt;
        // The column ends at the first ":", so any later ":" belongs to the values.
        const qsizetype colon = piece->first.indexOf(':');
        if (colon < 0)
            return std::nullopt;
        const auto values = splitAt(piece->first.mid(colon + 1), "->");
        if (!values)
            return std::nullopt;
        changes.push_back({piece->first.left(colon), unescaped(values->first), unescaped(values->second)});
        rest = piece->second;
    }
    return changes;
}

QString readableRequestText(const QString& text) {
    const auto changes = parseChanges(text);
    // A text that does not parse, or parses to no pieces, is shown as it stands.
    if (!changes || changes->empty())
        return text;
    QString readable;
    for (const ColumnChange& change : *changes)
        readable += change.column + ':' + change.oldValue + "->" + change.newValue + ';';
    return readable;
}

bool sameValue(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // Both sides are trimmed and parsed as decimals, so "1.0" and " 1" match; when either side is
    // no number, only the exact comparison above can match.
    const auto x = zv::Decimal::parse(a.trimmed().toStdString());
    const auto y = zv::Decimal::parse(b.trimmed().toStdString());
    return x && y && *x == *y;
}

} // namespace hestova::workflows
