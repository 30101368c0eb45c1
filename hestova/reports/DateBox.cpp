/*
 * A QDateEdit that treats its minimum date, 1900-01-01, as empty and shows that date as a blank
 * through the special value text. dateOr writes a fallback into an empty box, and keyPressEvent
 * turns erasing the fully selected text into that empty state.
 */
#include "DateBox.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace hestova::reports {

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat("yyyy-MM-dd"); // typed dates need the separators
    setMinimumDate(QDate(1900, 1, 1));
    setSpecialValueText(" ");
    setDate(QDate::currentDate());
}

QDate DateBox::dateOr(const QDate& fallback) {
    if (isEmpty())
        setDate(fallback);
    return date();
}

void DateBox::keyPressEvent(QKeyEvent* event) {
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (erase && lineEdit()->selectedText() == lineEdit()->text()) {
        clearDate();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace hestova::reports
