#pragma once

#include "decimal/decimal.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zv::forms {

enum class NumberKind { Decimal, Integer };

// The values a number box takes; an open end is not limited.
struct NumberRange {
    std::optional<Decimal> least = {};
    bool leastExcluded = false; // above `least`, not at it
    std::optional<Decimal> most = {};
    // The places the value is stored with: it is checked as rounded to them (halves away from zero).
    std::optional<int> places = {};

    bool holds(const Decimal& value) const;
};

// Makes a line edit or an editable combo box a number box: leaving it while it holds text that is
// not a number of its kind shows "“<caption>”必须是数字！" (or 必须是整数) and keeps the focus in it;
// left again with the same text it is told no more (checkNumberBoxes names it again). Empty text is accepted;
// whether a value is required is the window's check. The caption is the text of the box's buddy label (colons
// and blanks dropped) unless given. Leaving the box for a widget marked with letLeaveNumberBoxes() (a cancel
// or close button) is not checked.
void makeNumberBox(QWidget* box, NumberKind kind, const QString& caption = {});
// The same for a box whose kind is known later (a box bound to a field): `kind` returns nullopt while
// the box takes no number; `fallbackCaption` names it when it has no label.
void makeNumberBox(QWidget* box, std::function<std::optional<NumberKind>()> kind,
                   const QString& fallbackCaption);

// Declares the range of a number box: a number outside it is refused as the box is left and by
// checkNumberBoxes(), as a non-number is, with "“<caption>”的数值超出范围！".
void setNumberRange(QWidget* box, const NumberRange& range);

// True unless `box` is a number box holding text that is not a number, or a number out of its range:
// nothing is to be worked out from such a box.
bool holdsNumber(const QWidget* box);
// Checks the number boxes inside `window` in the order they were made: the first that holds no
// number (or one out of its range) gets its message and the focus, and the result is false.
bool checkNumberBoxes(QWidget* window);
// The same for these boxes only, in this order (those that are no number boxes pass).
bool checkNumberBoxes(const std::vector<QWidget*>& boxes);

// Moving the focus from a number box to `widget` is not checked (cancel and close buttons).
void letLeaveNumberBoxes(QWidget* widget);

} // namespace zv::forms
