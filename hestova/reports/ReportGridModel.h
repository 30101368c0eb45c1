#pragma once

#include "ReportWindow.h"
#include "forms/dataset_model.h"

namespace hestova::reports {

// A report grid's cells in the columns' display patterns.
class ReportGridModel : public zv::forms::DatasetModel {
public:
    ReportGridModel(zv::data::Dataset& dataset, const std::vector<GridColumnSpec>& columns, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<GridColumnSpec>& columns_;
};

} // namespace hestova::reports
