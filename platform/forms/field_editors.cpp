// The data-aware editors: each shows a field's value in its widget and writes what the user enters.
#include "forms/box_focus.h"
#include "forms/field_links.h"
#include "forms/number_box.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <utility>

namespace zv::forms {
namespace {

QString textOf(const data::Value& value) {
    return QString::fromStdString(value.toText());
}

// An editor of a numeric field refuses to be left with text that is no number.
void makeFieldNumberBox(QWidget* editor, data::Dataset& dataset, const QString& field) {
    // The name is copied into the lambda and the dataset is captured by reference, so the dataset
    // must outlive the editor. The kind is looked up each time the check runs; a field missing
    // from the dataset or not numeric gets no number rule (nullopt).
    const std::string name = field.toStdString();
    makeNumberBox(
        editor,
        [&dataset, name]() -> std::optional<NumberKind> {
            const auto index = dataset.fieldIndex(name);
            if (!index)
                return std::nullopt;
            switch (dataset.columns()[*index].kind) {
            case data::ValueKind::Integer:
                return NumberKind::Integer;
            case data::ValueKind::Decimal:
            case data::ValueKind::Float:
                return NumberKind::Decimal;
            default:
                return std::nullopt;
            }
        },
        field);
}

class LineEditLink final : public FieldLink {
public:
    LineEditLink(QLineEdit* edit, data::Dataset& dataset, const QString& field)
        : FieldLink(edit, dataset, field), edit_(edit) {
        // textEdited fires only for the user's edits, not for setText in show(), so showing a
        // value never writes it back.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { writeText(text); });
        refresh();
    }

private:
    void show(const data::Value& value) override { edit_->setText(textOf(value)); }
    QLineEdit* edit_;
};

class DateEditLink final : public FieldLink {
public:
    DateEditLink(QDateTimeEdit* edit, data::Dataset& dataset, const QString& field)
        : FieldLink(edit, dataset, field), edit_(edit) {
        // QDateTimeEdit shows the special value text at its minimum; a blank one makes the
        // minimum, which stands for NULL here, show as empty.
        if (edit->specialValueText().isEmpty())
            edit->setSpecialValueText(QStringLiteral(" "));
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& chosen) {
            // dateTimeChanged also fires for setDateTime in show(); showing() keeps that from
            // writing.
            if (!showing())
                writeValue(valueOf(chosen));
        });
        refresh();
    }

private:
    data::Value valueOf(const QDateTime& chosen) const {
        // The minimum is NULL, matching what show() sets for an empty value.
        if (chosen == edit_->minimumDateTime())
            return {};
        const QDate d = chosen.date();
        const QTime t = chosen.time();
        data::DateTime dt{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
        auto f = field();
        if (f && !(edit_->displayedSections() & QDateTimeEdit::TimeSections_Mask)) {
            // A date-only editor changes the date and keeps the field's time of day.
            auto old = f->value().toDateTime();
            dt.hour = old ? old->hour : 0;
            dt.minute = old ? old->minute : 0;
            dt.second = old ? old->second : 0;
        }
        // The written kind follows the field: a Date field gets the date alone, a Text field the
        // date-time's text form, and any other field a date-time.
        if (f && f->kind() == data::ValueKind::Date)
            return data::Value::date({dt.year, dt.month, dt.day});
        if (f && f->kind() == data::ValueKind::Text)
            return data::Value(data::Value::dateTime(dt).toText());
        return data::Value::dateTime(dt);
    }

    void show(const data::Value& value) override {
        auto dt = value.toDateTime();
        // A year of 0 counts as empty like NULL, since it is no valid QDate.
        if (!dt || dt->year == 0) {
            edit_->setDateTime(edit_->minimumDateTime());
            return;
        }
        edit_->setDateTime(
            QDateTime(QDate(dt->year, dt->month, dt->day), QTime(dt->hour, dt->minute, dt->second)));
    }
    QDateTimeEdit* edit_;
};

class MemoLink final : public FieldLink {
public:
    MemoLink(QPlainTextEdit* memo, data::Dataset& dataset, const QString& field)
        : FieldLink(memo, dataset, field), memo_(memo) {
        // textChanged also fires for setPlainText in show(), hence the showing() check.
        connect(memo, &QPlainTextEdit::textChanged, this, [this] {
            if (!showing())
                writeText(memo_->toPlainText());
        });
        refresh();
    }

private:
    void show(const data::Value& value) override { memo_->setPlainText(textOf(value)); }
    QPlainTextEdit* memo_;
};

class CheckBoxLink final : public FieldLink {
public:
    CheckBoxLink(QCheckBox* box, data::Dataset& dataset, const QString& field, QString checked,
                 QString unchecked)
        : FieldLink(box, dataset, field), box_(box), checked_(std::move(checked)),
          unchecked_(std::move(unchecked)) {
        // clicked fires only for the user, not for setChecked, and writes the configured text for
        // the new state.
        connect(box, &QCheckBox::clicked, this, [this](bool on) { writeText(on ? checked_ : unchecked_); });
        refresh();
    }

private:
    // Any value other than the checked text shows unchecked, including NULL and the unchecked
    // text.
    void show(const data::Value& value) override { box_->setChecked(textOf(value) == checked_); }
    QCheckBox* box_;
    QString checked_;
    QString unchecked_;
};

} // namespace

// The entries a list box completes typed letters to: when the letters are an entry, that entry alone.
class Completions final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setTypedEntry(const QString& entry) {
        if (entry == entry_)
            return;
        entry_ = entry;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // An empty entry accepts every row. Otherwise only rows equal to it ignoring case pass:
        // typed "abc" with an item "ABC" leaves just "ABC" to complete to.
        return entry_.isEmpty() ||
               sourceModel()->index(row, 0, parent).data().toString().compare(entry_, Qt::CaseInsensitive) ==
                   0;
    }

private:
    QString entry_;
};

ListLink::ListLink(QComboBox* combo, data::Dataset& dataset, const QString& field)
    : FieldLink(combo, dataset, field), combo_(combo) {
    // Only the user's choices, typing and completions write; refilling the list only shows the field
    // again.
    connect(combo, &QComboBox::textActivated, this, [this](const QString& text) {
        // textActivated comes from a pick in the list or from Enter. The text is written first;
        // only when it is one of the list's entries does choose() select it and report the choice.
        writeText(text);
        if (const int row = entryRow(text); row >= 0)
            choose(row);
    });
    if (QLineEdit* line = combo->lineEdit()) {
        connect(line, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
        // The entry that completes typed letters is what the box shows: it is the field's value.
        // The box takes it after the completer names it.
        if (QCompleter* completer = combo->completer()) {
            // The completer gets the proxy over the box's own items, so typing an exact entry
            // narrows the completions to that entry alone.
            completions_ = new Completions(this);
            completions_->setSourceModel(combo->model());
            completer->setModel(completions_);
            // The completer's highlighted entry is kept until the next textChanged, which writes
            // it when the line then shows it (case aside).
            connect(completer, qOverload<const QString&>(&QCompleter::highlighted), this,
                    [this](const QString& entry) { completion_ = entry; });
        }
        connect(line, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Any other text ends the choice, so showsChoice() turns false once the line is edited
            // away from it.
            if (text != chosen_)
                chosen_.clear();
            // std::exchange uses up the completion, so only the textChanged that follows its
            // highlighting can write it.
            const QString entry = std::exchange(completion_, {});
            if (!entry.isEmpty() && text.compare(entry, Qt::CaseInsensitive) == 0)
                writeText(text);
        });
        combo->installEventFilter(this);
        // Watching the popup's window lets a Show of the list clear chosen_, handled in
        // eventFilter.
        combo->view()->window()->installEventFilter(this); // the drop-down list
        onLeave(combo, this, [this] { acceptTyped(); });
    }
    QAbstractItemModel* items = combo->model();
    // A refilled list only calls refresh(), so the field's value is looked up again among the new
    // items without being written.
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { refresh(); });
    connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { refresh(); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { refresh(); });
    refresh();
}

void ListLink::show(const data::Value& value) {
    const QString text = textOf(value);
    if (!combo_->isEditable()) {
        // findText gives -1 when the value is no item, which leaves the box with no current item.
        combo_->setCurrentIndex(combo_->findText(text));
        return;
    }
    // The box now shows the field's value rather than the user's typing, so there is nothing typed
    // left to accept.
    if (text != combo_->currentText())
        typed_ = false;
    combo_->setEditText(text);
}

void ListLink::typed(const QString& text) {
    typed_ = true;
    // Typing ends the memory of the last choice, so the arrow keys no longer start from it.
    shownForChoice_.clear();
    completion_.clear();
    if (completions_)
        completions_->setTypedEntry(entryRow(text) >= 0 ? text : QString());
    writeText(text);
}

int ListLink::entryRow(const QString& text) const {
    if (text.isEmpty())
        return -1;
    const int row = combo_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An exact, case-sensitive match comes first, then a whole-string match ignoring case. Items
    // "ABC" and "abc": "abc" finds "abc", while "Abc" finds "ABC".
    return row >= 0 ? row : combo_->findText(text, Qt::MatchFixedString);
}

void ListLink::choose(int row) {
    typed_ = false;
    const QString entry = combo_->itemText(row);
    if (combo_->currentIndex() != row)
        combo_->setCurrentIndex(row);
    if (combo_->currentText() != entry)
        combo_->setEditText(entry);
    // Choosing the entry already chosen again emits nothing, until chosen_ is cleared by focus-in,
    // the list showing, or other text in the line.
    if (entry == chosen_)
        return; // told already
    chosen_ = entry;
    auto f = field();
    // Writes only when the field does not already hold the entry's text, so no change is made to a
    // value that already matches.
    if (f && textOf(f->value()) != entry)
        writeText(entry);
    emit chosen(entry);
    lastChoice_ = entry;
    // Taken after the chosen handlers ran, because they may change what the box shows.
    // lastChosenRow() uses the last choice only while the box still shows this text.
    shownForChoice_ = combo_->currentText();
}

void ListLink::acceptTyped() {
    if (!typed_)
        return;
    // Text that is no entry is left as typed: it is already in the field, and no choice is
    // reported.
    if (const int row = entryRow(combo_->currentText()); row >= 0)
        choose(row);
}

bool ListLink::showsChoice() const {
    return !chosen_.isEmpty() && combo_->currentText() == chosen_;
}

bool ListLink::eventFilter(QObject* watched, QEvent* event) {
    // Any other watched object is the drop-down list's window.
    if (watched != combo_) {
        if (event->type() == QEvent::Show)
            chosen_.clear(); // a pick from the list is a choice again, even of the entry shown
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        chosen_.clear();
    } else if (event->type() == QEvent::FocusOut) {
        // The box, left, takes on its own no entry it does not show.
        const int row = shownRow();
        // Prefers the item the text names exactly, else the last choice still shown; with neither,
        // row -1 clears the current index while makeCurrent keeps the text.
        makeCurrent(row >= 0 ? row : lastChosenRow());
    } else if (movesInList(event)) {
        // The keys move on from the entry last chosen (another may read as its handlers showed it),
        // else from the entry shown, from the first when the box shows none.
        const int row = lastChosenRow();
        makeCurrent(row >= 0 ? row : shownRow());
    }
    return false;
}

bool ListLink::movesInList(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool moves = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                       key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
    // Only plain or Shift presses count; Alt and Ctrl combinations are left to the box.
    return moves && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
}

int ListLink::shownRow() const {
    return combo_->findText(combo_->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

int ListLink::lastChosenRow() const {
    const QString text = combo_->currentText();
    // -1 once the text has changed since the last choice, or when the box is empty, so stale
    // choices are not used.
    if (text.isEmpty() || text != shownForChoice_)
        return -1;
    return combo_->findText(lastChoice_, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// The box keeps its text.
void ListLink::makeCurrent(int row) {
    // setCurrentIndex replaces the editable box's text with the item's text, so the text read
    // before is put back.
    if (row == combo_->currentIndex())
        return;
    const QString text = combo_->currentText();
    combo_->setCurrentIndex(row);
    combo_->setEditText(text);
}

ListLink* listLink(QComboBox* list) {
    // Only a ListLink that is a direct child of the box counts; returns nullptr for a box that has
    // none.
    return list->findChild<ListLink*>(QString(), Qt::FindDirectChildrenOnly);
}

void onChosen(QComboBox* list, QObject* context, std::function<void(const QString& entry)> handler) {
    ListLink* link = listLink(list);
    // The box must already have a ListLink (bindComboBox) before handlers can be added.
    Q_ASSERT(link);
    QObject::connect(link, &ListLink::chosen, context, std::move(handler));
}

bool showsChoice(QComboBox* list) {
    const ListLink* link = listLink(list);
    return link && link->showsChoice();
}

void acceptChoices(QWidget* window) {
    // Every ListLink below the window accepts its typed entry; a link with nothing typed does
    // nothing.
    for (ListLink* link : window->findChildren<ListLink*>())
        link->acceptTyped();
}

FieldLink* bindLineEdit(QLineEdit* edit, data::Dataset& dataset, const QString& field) {
    // The number rule is set up before the link, for both the line edit and an editable combo box.
    makeFieldNumberBox(edit, dataset, field);
    return new LineEditLink(edit, dataset, field);
}

ListLink* bindComboBox(QComboBox* combo, data::Dataset& dataset, const QString& field) {
    // Only an editable box gets the number rule; a box that is not editable can only show its own
    // items.
    if (combo->isEditable())
        makeFieldNumberBox(combo, dataset, field);
    return new ListLink(combo, dataset, field);
}

FieldLink* bindDateEdit(QDateTimeEdit* edit, data::Dataset& dataset, const QString& field) {
    return new DateEditLink(edit, dataset, field);
}

FieldLink* bindMemo(QPlainTextEdit* memo, data::Dataset& dataset, const QString& field) {
    return new MemoLink(memo, dataset, field);
}

FieldLink* bindCheckBox(QCheckBox* box, data::Dataset& dataset, const QString& field,
                        const QString& checkedValue, const QString& uncheckedValue) {
    return new CheckBoxLink(box, dataset, field, checkedValue, uncheckedValue);
}

} // namespace zv::forms
