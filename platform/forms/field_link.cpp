/*
 * Binds an editor widget to one named field of a dataset's current row through subscriptions to
 * the dataset's scroll, reset, row, field and update signals. A change of row drops any waiting
 * text and shows the field again through show(). A change of the field shows it again unless the
 * link itself is writing. User input goes through write(), which puts a browsing dataset into edit
 * state first, and the showing_ and writing_ flags stop a display and a write from setting each
 * other off. Text the field refuses waits in pending_ until updateRecord calls handOver().
 */
#include "forms/dialogs.h"
#include "forms/field_links.h"

#include <QWidget>

namespace zv::forms {

FieldLink::FieldLink(QWidget* editor, data::Dataset& dataset, QString field)
    : QObject(editor), dataset_(&dataset), field_(std::move(field)) {
    // A new current row or a reset makes text still waiting for the old row meaningless, so it is
    // dropped before the field is shown.
    auto changedRow = [this] {
        pending_.reset();
        refresh();
    };
    subscriptions_.push_back(dataset.afterScroll.connect(changedRow));
    subscriptions_.push_back(dataset.rowsReset.connect(changedRow));
    // rowChanged reports any row; only a change to the current row (recNo) alters what the editor
    // shows.
    subscriptions_.push_back(dataset.rowChanged.connect([this, changedRow](int row) {
        if (row == dataset_->recNo())
            changedRow();
    }));
    subscriptions_.push_back(dataset.fieldChanged.connect([this](int column) {
        auto f = this->field();
        // writing_ skips the echo of the link's own write, so the editor's text, such as a lone
        // "-" held in pending_, is not overwritten while the user types.
        if (!writing_ && f && f->index() == column)
            refresh();
    }));
    subscriptions_.push_back(dataset.updateRecord.connect([this] { handOver(); }));
}

std::optional<data::Field> FieldLink::field() const {
    // The field is looked up by name on each call, so a dataset without that column gives nullopt.
    auto index = dataset_->fieldIndex(field_.toStdString());
    if (!index)
        return std::nullopt;
    return dataset_->field(*index);
}

void FieldLink::refresh() {
    if (writing_)
        return; // the editor already shows what is being written
    showing_ = true;
    auto f = field();
    static const data::Value null;
    show(f ? f->value() : null);
    showing_ = false;
}

template <typename Change>
void FieldLink::write(Change change) {
    // While show() fills the editor, the editor's own change signals come back as input; showing_
    // drops them.
    if (showing_)
        return;
    auto f = field();
    // Input that cannot be stored is undone by showing the field's value again.
    if (!f || !dataset_->active()) {
        refresh();
        return;
    }
    writing_ = true;
    try {
        if (dataset_->state() == data::DatasetState::Browse)
            dataset_->edit();
        if (auto current = field())
            change(*current);
    } catch (const std::exception& e) {
        // writing_ is cleared first, otherwise refresh() would return at once and the editor would
        // keep the refused input.
        writing_ = false;
        showErrorBox(qobject_cast<QWidget*>(parent()), e);
        refresh();
        return;
    }
    writing_ = false;
}

void FieldLink::writeText(const QString& text) {
    pending_.reset();
    // DataError is caught inside the change, so it never reaches write()'s handler: no error box,
    // and the text stays in the editor.
    write([&](data::Field f) {
        try {
            f.setText(text.toStdString());
        } catch (const data::DataError&) {
            pending_ = text; // not yet a valid value: handed over (and refused) at post
        }
    });
}

void FieldLink::writeValue(data::Value value) {
    pending_.reset();
    write([&](data::Field f) { f.setValue(std::move(value)); });
}

void FieldLink::handOver() {
    if (!pending_)
        return;
    if (auto f = field()) {
        f->setText(pending_->toStdString()); // throws the conversion error into post() or the move
        // Cleared only after setText succeeded; when it throws, the text keeps waiting and is
        // handed over again at the next update.
        pending_.reset();
    }
}

} // namespace zv::forms
