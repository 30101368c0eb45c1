/*
 * Shows a report grid's dataset with each column's display pattern applied to its numbers; every
 * other column and role passes through to DatasetModel. The constructor hands DatasetModel each
 * field name with its caption, or an empty caption when there is none. The model keeps a reference
 * to the column specs, so that vector must outlive it.
 */
#include "ReportGridModel.h"

#include "text/format_float.h"

namespace hestova::reports {

ReportGridModel::ReportGridModel(zv::data::Dataset& dataset, const std::vector<GridColumnSpec>& columns,
                                 QObject* parent)
    : DatasetModel(dataset, parent), columns_(columns) {
    std::vector<std::pair<QString, QString>> chosen;
    for (const GridColumnSpec& column : columns)
        chosen.emplace_back(column.field, column.caption ? column.caption : "");
    setColumns(std::move(chosen));
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
    const int field = fieldIndex(index.column());
    // A pattern applies only to a valid index whose column maps to a field of the result; a
    // negative fieldIndex means the result lacks that field.
    const char* pattern = index.isValid() && field >= 0 ? columns_[index.column()].format : nullptr;
    if (role != Qt::DisplayRole || !pattern)
        return DatasetModel::data(index, role);
    const auto number = dataset().valueAt(index.row(), field).toDecimal();
    // A value that yields no decimal, such as NULL, shows as empty text.
    return number ? QString::fromStdString(zv::formatFloat(pattern, *number)) : QString();
}

} // namespace hestova::reports
