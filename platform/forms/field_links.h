#pragma once

#include "data/dataset.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace zv::forms {

class Completions;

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

// The link of a list field. An entry of the list is chosen by a pick with the mouse, by the Up and Down
// keys, or by letters typed into the box that are the entry or complete to it, once they are accepted:
// with Enter, by leaving the box, or before a save (acceptChoices). `chosen` tells each choice once,
// after the field took the entry; text that is no entry is no choice. Typed letters that are an entry
// complete to that entry, not to a longer one listed before it. Up and Down move on from the entry
// last chosen while the box shows what its handlers made of it (a name for "7-王师傅", which another
// entry may read as too), else from the entry shown.
class ListLink final : public FieldLink {
    Q_OBJECT

public:
    ListLink(QComboBox* combo, data::Dataset& dataset, const QString& field);

    // Takes the text typed into the box as chosen, if it is an entry.
    void acceptTyped();
    // The box shows an entry chosen in it since the focus came into it.
    bool showsChoice() const;

signals:
    void chosen(const QString& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const data::Value& value) override;
    void typed(const QString& text);
    void choose(int row);
    int entryRow(const QString& text) const;
    static bool movesInList(QEvent* event);
    // The entry the box shows; the entry last chosen while the box shows it as its handlers left it.
    int shownRow() const;
    int lastChosenRow() const;
    void makeCurrent(int row);

    QComboBox* combo_;
    Completions* completions_ = nullptr;
    QString completion_; // named by the completer, not yet shown
    QString chosen_;
    QString lastChoice_; // the entry last chosen, and the text the box showed after it was told
    QString shownForChoice_;
    bool typed_ = false; // the box shows text typed since the field or a choice was shown
};

// The link of a list field bound by bindComboBox; nullptr for another box.
ListLink* listLink(QComboBox* list);
// Runs `handler` with each entry chosen in a list field, while `context` lives.
void onChosen(QComboBox* list, QObject* context, std::function<void(const QString& entry)> handler);
// The list field shows an entry chosen in it since the focus came into it (false for another box).
bool showsChoice(QComboBox* list);
// Takes the entries typed into the window's list fields as chosen: a save calls it before it reads them.
void acceptChoices(QWidget* window);

// Line edits and editable combo boxes of numeric fields are number boxes (forms/number_box.h).
FieldLink* bindLineEdit(QLineEdit* edit, data::Dataset& dataset, const QString& field);
// Editable or not; the items stay the caller's (filled from a query by the window).
ListLink* bindComboBox(QComboBox* combo, data::Dataset& dataset, const QString& field);
// QDateEdit or QDateTimeEdit. NULL shows as the editor's minimum date with a blank special text, and
// choosing the minimum clears the field. An editor without time sections keeps the field's time of day.
FieldLink* bindDateEdit(QDateTimeEdit* edit, data::Dataset& dataset, const QString& field);
FieldLink* bindMemo(QPlainTextEdit* memo, data::Dataset& dataset, const QString& field);
// Checked when the field's text form equals `checkedValue`; clicking stores one of the two values.
FieldLink* bindCheckBox(QCheckBox* box, data::Dataset& dataset, const QString& field,
                        const QString& checkedValue = QStringLiteral("1"),
                        const QString& uncheckedValue = QStringLiteral("0"));

} // namespace zv::forms
