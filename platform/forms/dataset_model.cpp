/*
 * Puts a dataset's rows behind Qt's item views. DatasetModel keeps fields_, the dataset field
 * index of each model column, rebuilt by reset() whenever the dataset resets or the column list
 * changes, and turns row and field changes into dataChanged. GridSync, a child of the view, moves
 * the view's current row to the dataset's record number and the dataset's record to the row the
 * user picks. A syncing_ flag stops each direction from echoing the other. attachGrid makes the
 * view own the model, sets its selection and edit behaviour, and adds the GridSync.
 */
#include "forms/dataset_model.h"

#include "forms/dialogs.h"
#include "text/format_float.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace zv::forms {

DatasetModel::DatasetModel(data::Dataset& dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(&dataset) {
    subscriptions_.push_back(dataset.rowsReset.connect([this] { reset(); }));
    subscriptions_.push_back(dataset.rowChanged.connect([this](int row) {
        // With no columns, columnCount() - 1 would be -1 and give an invalid index, so nothing is
        // emitted; rows outside the record count are also ignored.
        if (!fields_.empty() && row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }));
    subscriptions_.push_back(dataset.fieldChanged.connect([this](int field) {
        const int column = columnOfField(field);
        // fieldChanged names only a field, so the changed cell is taken to be in the current
        // record. A field that is not shown (column -1) or no current record (-1) emits nothing.
        const int row = dataset_->recNo();
        if (column >= 0 && row >= 0)
            emit dataChanged(index(row, column), index(row, column));
    }));
    reset();
}

void DatasetModel::setColumns(std::vector<std::pair<QString, QString>> fieldsAndCaptions) {
    chosen_ = std::move(fieldsAndCaptions);
    reset();
}

void DatasetModel::reset() {
    beginResetModel();
    fields_.clear();
    // With no chosen list, every dataset field is shown in dataset order. Otherwise each chosen
    // name maps to its index, or -1 when the dataset lacks it; that column stays but data()
    // returns nothing for it.
    if (chosen_.empty()) {
        for (int i = 0; i < dataset_->fieldCount(); ++i)
            fields_.push_back(i);
    } else {
        for (const auto& [field, caption] : chosen_)
            fields_.push_back(dataset_->fieldIndex(field.toStdString()).value_or(-1));
    }
    endResetModel();
}

void DatasetModel::setCellText(const QString& field, CellText text) {
    // A reset makes views ask again for every cell of the field, because any row's text may
    // change.
    beginResetModel();
    cellTexts_[field] = std::move(text);
    endResetModel();
}

std::optional<QString> DatasetModel::ownCellText(int row, int field) const {
    // Looked up by the dataset column's name, so a text set for a field applies wherever that
    // field shows. `field` must be a valid dataset field index.
    const auto cells = cellTexts_.find(QString::fromStdString(dataset_->columns()[field].name));
    if (cells == cellTexts_.end())
        return std::nullopt;
    return cells->second(dataset_->valueAt(row, field));
}

int DatasetModel::fieldIndex(int column) const {
    return column >= 0 && column < columnCount() ? fields_[column] : -1;
}

int DatasetModel::columnOfField(int field) const {
    // Linear search; when a field is chosen twice, the first column showing it is the one updated.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field)
            return static_cast<int>(i);
    return -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataset_->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    const int field = fieldIndex(index.column());
    // An invalid index has column -1, which fieldIndex already maps to -1, so the range check
    // there covers it too.
    if (!index.isValid() || field < 0)
        return {};
    const data::Value& value = dataset_->valueAt(index.row(), field);
    switch (role) {
    case Qt::DisplayRole:
        // The text set by setCellText comes first; otherwise the value's own text form.
        return ownCellText(index.row(), field).value_or(QString::fromStdString(value.toText()));
    case Qt::TextAlignmentRole: {
        const auto kind = dataset_->columns()[field].kind;
        const bool number = kind == data::ValueKind::Integer || kind == data::ValueKind::Decimal ||
                            kind == data::ValueKind::Float;
        // Integer, decimal and float columns align right; every other kind aligns left.
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    // The chosen caption comes first, then the chosen field name. Without a list, section equals
    // the dataset field index, so the column's own name is used.
    if (!chosen_.empty() && !chosen_[section].second.isEmpty())
        return chosen_[section].second;
    if (!chosen_.empty())
        return chosen_[section].first;
    return QString::fromStdString(dataset_->columns()[section].name);
}

DatasetModel::CellText numberCells(const char* pattern) {
    // The pattern is copied into a std::string, so the returned function does not depend on the
    // caller's char buffer. A value with no decimal form (NULL or non-numeric text) shows its text
    // form.
    return [pattern = std::string(pattern)](const data::Value& value) {
        const auto number = value.toDecimal();
        return number ? QString::fromStdString(formatFloat(pattern, *number))
                      : QString::fromStdString(value.toText());
    };
}

namespace {

// Keeps the view's current row and the dataset's current row together.
class GridSync : public QObject {
public:
    GridSync(QTableView* view, DatasetModel* model) : QObject(view), view_(view), model_(model) {
        data::Dataset& ds = model->dataset();
        // Connected after the model's own subscriptions, so the model is already up to date.
        // A model reset (reopen, added or removed rows, other columns) drops the view's selection.
        subscriptions_.push_back(ds.afterScroll.connect([this] { selectCurrent(); }));
        connect(model, &QAbstractItemModel::modelReset, this, [this] { selectCurrent(); });
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) { follow(current.row()); });
        selectCurrent();
    }

private:
    void selectCurrent() {
        // setCurrentIndex emits currentRowChanged, which calls follow(); the flag makes follow()
        // return instead of moving the dataset again.
        if (syncing_)
            return;
        syncing_ = true;
        const int row = model_->dataset().recNo();
        if (row < 0) {
            view_->selectionModel()->clearCurrentIndex();
            view_->clearSelection();
        } else {
            // Keeps the user's column while the row changes; with no current index the column is
            // -1, so 0 is used.
            const int column = std::max(view_->currentIndex().column(), 0);
            view_->selectionModel()->setCurrentIndex(
                model_->index(row, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view_->scrollTo(model_->index(row, column));
        }
        syncing_ = false;
    }

    void follow(int row) {
        data::Dataset& ds = model_->dataset();
        // Nothing to do for a cleared current index, for the row the dataset is already on, or for
        // a closed dataset.
        if (syncing_ || row < 0 || row == ds.recNo() || !ds.active())
            return;
        syncing_ = true;
        // guard shows the error box when moveTo throws. The dataset then stays where it was, and
        // selectCurrent below puts the view back there.
        guard(view_, [&] { ds.moveTo(row); });
        syncing_ = false;
        selectCurrent(); // also back to the dataset's row when the move failed (a post refused)
    }

    QTableView* view_;
    DatasetModel* model_;
    std::vector<data::Subscription> subscriptions_;
    bool syncing_ = false;
};

} // namespace

DatasetModel* attachGrid(QTableView* view, data::Dataset& dataset) {
    // The new model is parented to the view, so the view owns it.
    return attachGrid(view, new DatasetModel(dataset, view));
}

DatasetModel* attachGrid(QTableView* view, DatasetModel* model) {
    // Reparenting hands a caller's model to the view as well.
    model->setParent(view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Parented to the view, so the sync lives exactly as long as the grid.
    new GridSync(view, model);
    return model;
}

} // namespace zv::forms
