#pragma once

#include "data/dataset.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace zv::forms {

// Binds an editor to a field of a dataset's current row: the editor shows the field whenever the row
// or the field changes, and what the user enters goes into the field at once (a dataset in browse
// state goes into edit state first). Text that does not yet fit a numeric or date field (a lone "-")
// waits and is handed over when the row is posted, where a conversion error stops the post.
// The link is a child of the editor; the dataset must outlive the editor.
class FieldLink : public QObject {
public:
    FieldLink(QWidget* editor, data::Dataset& dataset, QString field);

    const QString& fieldName() const { return field_; }
    // Shows the field's current value again (e.g. after a drop-down list was refilled).
    void refresh();

protected:
    virtual void show(const data::Value& value) = 0;
    // User input: text converted to the field's kind, or a value as it is.
    void writeText(const QString& text);
    void writeValue(data::Value value);
    std::optional<data::Field> field() const;
    bool showing() const { return showing_; }

private:
    template <typename Change>
    void write(Change change);
    void handOver();

    data::Dataset* dataset_;
    QString field_;
    std::optional<QString> pending_;
    bool showing_ = false;
    bool writing_ = false;
    std::vector<data::Subscription> subscriptions_;
};

// Line edits and editable combo boxes of numeric fields are number boxes (forms/number_box.h).
FieldLink* bindLineEdit(QLineEdit* edit, data::Dataset& dataset, const QString& field);
// Editable or not; the items stay the caller's (filled from a query by the window).
FieldLink* bindComboBox(QComboBox* combo, data::Dataset& dataset, const QString& field);
// QDateEdit or QDateTimeEdit. NULL shows as the editor's minimum date with a blank special text, and
// choosing the minimum clears the field. An editor without time sections keeps the field's time of day.
FieldLink* bindDateEdit(QDateTimeEdit* edit, data::Dataset& dataset, const QString& field);
FieldLink* bindMemo(QPlainTextEdit* memo, data::Dataset& dataset, const QString& field);
// Checked when the field's text form equals `checkedValue`; clicking stores one of the two values.
FieldLink* bindCheckBox(QCheckBox* box, data::Dataset& dataset, const QString& field,
                        const QString& checkedValue = QStringLiteral("1"),
                        const QString& uncheckedValue = QStringLiteral("0"));

} // namespace zv::forms
