// A dataset's rows as the report reads them.
#pragma once

#include "data/dataset.h"
#include "report/row_source.h"

namespace zv::report {

// Reads the dataset's rows as they are when the report is prepared (not a copy).
class DatasetRows : public RowSource {
public:
    explicit DatasetRows(const data::Dataset& dataset) : dataset_(dataset) {}

    int rowCount() const override { return dataset_.active() ? dataset_.recordCount() : 0; }
    int columnIndex(const QString& name) const override;
    QString text(int row, int column) const override;

private:
    const data::Dataset& dataset_;
};

} // namespace zv::report
