/*
 * Answers report lookups from the dataset: unknown column names give -1, cells their value's text
 * form.
 */
#include "report/dataset_rows.h"

namespace zv::report {

int DatasetRows::columnIndex(const QString& name) const {
    return dataset_.fieldIndex(name.toStdString()).value_or(-1);
}

QString DatasetRows::text(int row, int column) const {
    return QString::fromStdString(dataset_.valueAt(row, column).toText());
}

} // namespace zv::report
