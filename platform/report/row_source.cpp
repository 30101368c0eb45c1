/*
 * Keeps rows in memory, checks that every row is as wide as the column list when built, and finds
 * columns by name with letter case ignored.
 */
#include "report/row_source.h"

#include <stdexcept>

namespace zv::report {

RowTable::RowTable(QStringList columns, std::vector<QStringList> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {
    for (const QStringList& row : rows_) {
        // Checking here means that any index returned by columnIndex fits every row.
        if (row.size() != columns_.size())
            throw std::invalid_argument("row width differs from the column count");
    }
}

int RowTable::columnIndex(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i) {
        // When two names differ only in case, the first column wins.
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString RowTable::text(int row, int column) const {
    // A row outside the vector, including a negative one turned into a huge size_t, makes at throw
    // std::out_of_range.
    return rows_.at(static_cast<std::size_t>(row)).at(column);
}

} // namespace zv::report
