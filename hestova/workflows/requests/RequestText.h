// The text of a quality-change request: "column:old->new;" per changed column. Separators inside a
// value are escaped with a backslash ("\;", "-\>", "\\"); a backslash before any other character is
// kept as it stands, so texts written without escapes read as before.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace hestova::workflows {

struct ColumnChange {
    QString column;
    QString oldValue;
    QString newValue;
    bool operator==(const ColumnChange&) const = default;
};

QString encodeChanges(const std::vector<ColumnChange>& changes);
// Nothing when a piece lacks its ";", its ":" or its "->".
std::optional<std::vector<ColumnChange>> parseChanges(const QString& text);

// A request text as the user typed it: the pieces of a quality change without their escapes; any other
// text as it stands.
QString readableRequestText(const QString& text);

// Whether two values as text stand for the same value: numbers by value ("1.0" and "1"), anything
// else as text.
bool sameValue(const QString& a, const QString& b);

} // namespace hestova::workflows
