#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QTableView;

namespace zv::forms {

// A read-only table model over a dataset's rows: one column per shown field, cells in the field's
// text form. Follows the dataset (reopen, post, cancel, field changes). The dataset must outlive it.
class DatasetModel : public QAbstractTableModel {
public:
    explicit DatasetModel(data::Dataset& dataset, QObject* parent = nullptr);

    // The fields to show, in order, with their header captions (an empty caption shows the field's
    // name). Without a list, every field is shown under its own name.
    void setColumns(std::vector<std::pair<QString, QString>> fieldsAndCaptions);
    // The dataset's field index behind a model column, -1 when the field is not in the dataset.
    int fieldIndex(int column) const;

    // How the cells of a field read (its text form unless set here), e.g. numberCells("#,##0").
    using CellText = std::function<QString(const data::Value&)>;
    void setCellText(const QString& field, CellText text);
    // A cell of a field whose cells read as set by setCellText; nothing for a field in its text form.
    std::optional<QString> ownCellText(int row, int field) const;

    data::Dataset& dataset() const { return *dataset_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void reset();
    int columnOfField(int field) const;

    data::Dataset* dataset_;
    std::vector<std::pair<QString, QString>> chosen_;
    std::vector<int> fields_; // dataset field index per model column
    std::map<QString, CellText> cellTexts_;
    std::vector<data::Subscription> subscriptions_;
};

// Cells of a numeric field in a FormatFloat pattern ("#,##0"); NULL and text that is no number stay
// as they are.
DatasetModel::CellText numberCells(const char* pattern);

// Puts a dataset into a grid: the view gets a DatasetModel (owned by the view), whole-row single
// selection, and the grid's current row and the dataset's current row follow each other.
DatasetModel* attachGrid(QTableView* view, data::Dataset& dataset);
// The same with a model of the caller's (a DatasetModel subclass); the view owns it.
DatasetModel* attachGrid(QTableView* view, DatasetModel* model);

} // namespace zv::forms
