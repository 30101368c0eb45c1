/*
 * Builds named grid views over a dataset and reads a field of the dataset's current row as text.
 */
#include "GridHelpers.h"

#include "forms/dataset_model.h"

#include <QTableView>

namespace hestova {

QTableView* makeGrid(QWidget* parent, const char* name, zv::data::Dataset& dataset,
                     std::vector<std::pair<QString, QString>> columns) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    zv::forms::attachGrid(view, dataset)->setColumns(std::move(columns));
    return view;
}

QString currentText(zv::data::Dataset& dataset, const char* field) {
    // A negative record number means there is no current row, so the field is not read and the
    // result is empty text.
    return dataset.recNo() < 0 ? QString() : QString::fromStdString(dataset.fieldByName(field).asText());
}

} // namespace hestova
