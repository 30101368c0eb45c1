#pragma once

#include <QDateEdit>

namespace hestova::reports {

// A date box that may be empty: Delete or Backspace over the whole text empties it.
class DateBox : public QDateEdit {
    Q_OBJECT

public:
    explicit DateBox(QWidget* parent = nullptr);

    bool isEmpty() const { return date() == minimumDate(); }
    void clearDate() { setDate(minimumDate()); }
    // The date, or `fallback` written into the box when it is empty.
    QDate dateOr(const QDate& fallback);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace hestova::reports
