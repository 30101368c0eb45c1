#pragma once

#include "data/dataset.h"

#include <QString>
#include <utility>
#include <vector>

class QTableView;
class QWidget;

namespace hestova {

// A read-only grid named `name` over a dataset, showing these fields with their headings.
QTableView* makeGrid(QWidget* parent, const char* name, zv::data::Dataset& dataset,
                     std::vector<std::pair<QString, QString>> columns);
// A field of the current row as text; "" when there is no current row.
QString currentText(zv::data::Dataset& dataset, const char* field);

} // namespace hestova
