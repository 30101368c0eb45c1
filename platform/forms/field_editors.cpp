// The data-aware editors: each shows a field's value in its widget and writes what the user enters.
#include "forms/field_links.h"
#include "forms/number_box.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <utility>

namespace zv::forms {
namespace {

QString textOf(const data::Value& value) {
    return QString::fromStdString(value.toText());
}

// An editor of a numeric field refuses to be left with text that is no number.
void makeFieldNumberBox(QWidget* editor, data::Dataset& dataset, const QString& field) {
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
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { writeText(text); });
        refresh();
    }

private:
    void show(const data::Value& value) override { edit_->setText(textOf(value)); }
    QLineEdit* edit_;
};

class ComboBoxLink final : public FieldLink {
public:
    ComboBoxLink(QComboBox* combo, data::Dataset& dataset, const QString& field)
        : FieldLink(combo, dataset, field), combo_(combo) {
        // Only the user's choices, typing and completions write; refilling the list only shows the
        // field again.
        connect(combo, &QComboBox::textActivated, this, [this](const QString& text) { writeText(text); });
        if (QLineEdit* line = combo->lineEdit()) {
            connect(line, &QLineEdit::textEdited, this, [this](const QString& text) {
                completion_.clear();
                writeText(text);
            });
            // The entry that completes typed letters is what the box shows: it is the field's value.
            // The box takes it after the completer names it.
            if (QCompleter* completer = combo->completer())
                connect(completer, qOverload<const QString&>(&QCompleter::highlighted), this,
                        [this](const QString& entry) { completion_ = entry; });
            connect(line, &QLineEdit::textChanged, this, [this](const QString& text) {
                const QString entry = std::exchange(completion_, {});
                if (!entry.isEmpty() && text.compare(entry, Qt::CaseInsensitive) == 0)
                    writeText(text);
            });
        }
        QAbstractItemModel* items = combo->model();
        connect(items, &QAbstractItemModel::rowsInserted, this, [this] { refresh(); });
        connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { refresh(); });
        connect(items, &QAbstractItemModel::modelReset, this, [this] { refresh(); });
        refresh();
    }

private:
    void show(const data::Value& value) override {
        const QString text = textOf(value);
        if (combo_->isEditable())
            combo_->setEditText(text);
        else
            combo_->setCurrentIndex(combo_->findText(text));
    }
    QComboBox* combo_;
    QString completion_; // named by the completer, not yet shown
};

class DateEditLink final : public FieldLink {
public:
    DateEditLink(QDateTimeEdit* edit, data::Dataset& dataset, const QString& field)
        : FieldLink(edit, dataset, field), edit_(edit) {
        if (edit->specialValueText().isEmpty())
            edit->setSpecialValueText(QStringLiteral(" "));
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& chosen) {
            if (!showing())
                writeValue(valueOf(chosen));
        });
        refresh();
    }

private:
    data::Value valueOf(const QDateTime& chosen) const {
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
        if (f && f->kind() == data::ValueKind::Date)
            return data::Value::date({dt.year, dt.month, dt.day});
        if (f && f->kind() == data::ValueKind::Text)
            return data::Value(data::Value::dateTime(dt).toText());
        return data::Value::dateTime(dt);
    }

    void show(const data::Value& value) override {
        auto dt = value.toDateTime();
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
        connect(box, &QCheckBox::clicked, this, [this](bool on) { writeText(on ? checked_ : unchecked_); });
        refresh();
    }

private:
    void show(const data::Value& value) override { box_->setChecked(textOf(value) == checked_); }
    QCheckBox* box_;
    QString checked_;
    QString unchecked_;
};

} // namespace

FieldLink* bindLineEdit(QLineEdit* edit, data::Dataset& dataset, const QString& field) {
    makeFieldNumberBox(edit, dataset, field);
    return new LineEditLink(edit, dataset, field);
}

FieldLink* bindComboBox(QComboBox* combo, data::Dataset& dataset, const QString& field) {
    if (combo->isEditable())
        makeFieldNumberBox(combo, dataset, field);
    return new ComboBoxLink(combo, dataset, field);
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
