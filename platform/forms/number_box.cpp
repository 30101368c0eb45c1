/*
 * Attaches a NumberBox helper object, found again by its object name, to a line edit or combo box.
 * The helper filters the box's focus-out events. When the text is no number of the box's kind, or
 * lies outside an optional range, it shows a message and puts the focus back. Text already refused
 * on leaving is not refused again on leaving, but checkNumberBoxes() checks every helper again
 * before a save. Widgets marked by letLeaveNumberBoxes() take the focus without a check.
 */
#include "forms/number_box.h"

#include "decimal/decimal.h"
#include "forms/dialogs.h"
#include "forms/error_text.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

namespace zv::forms {
namespace {

// Dynamic property that letLeaveNumberBoxes() sets on a widget; the focus filter reads it on the
// widget that receives the focus.
constexpr char kLetsNumbersGo[] = "zvLetsNumberBoxesGo";

// Any other widget gives empty text, which isNumber accepts.
QString boxText(const QWidget* box) {
    if (const auto* combo = qobject_cast<const QComboBox*>(box))
        return combo->currentText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(box))
        return edit->text();
    return {};
}

std::optional<Decimal> numberOf(const QString& text) {
    return Decimal::parse(text.trimmed().toStdString());
}

// A box the user cannot type into (its value is the window's) does not hold the focus as it is left.
bool isReadOnly(const QWidget* box) {
    // A combo box that is not editable is tested first, because only an editable one has a line
    // edit to ask.
    if (const auto* combo = qobject_cast<const QComboBox*>(box))
        return !combo->isEditable() || combo->lineEdit()->isReadOnly();
    if (const auto* edit = qobject_cast<const QLineEdit*>(box))
        return edit->isReadOnly();
    return false;
}

bool isNumber(const QString& text, NumberKind kind) {
    const QString trimmed = text.trimmed();
    // Empty text passes, so clearing a box is never refused here.
    if (trimmed.isEmpty())
        return true;
    if (kind == NumberKind::Integer) {
        bool ok = false;
        // The whole text must parse as a qlonglong: "3.0" fails, and so does a value beyond its
        // range.
        trimmed.toLongLong(&ok);
        return ok;
    }
    return Decimal::parse(trimmed.toStdString()).has_value();
}

// A label's text as a name: "让   水:" -> "让水".
QString captionOf(QString label) {
    label.remove(QLatin1Char('&'));
    label.remove(QRegularExpression(QStringLiteral("[\\s:：]")));
    return label;
}

class NumberBox final : public QObject {
public:
    NumberBox(QWidget* box, std::function<std::optional<NumberKind>()> kind, QString caption,
              QString fallbackCaption)
        : QObject(box), box_(box), kind_(std::move(kind)), caption_(std::move(caption)),
          fallbackCaption_(std::move(fallbackCaption)) {
        // numberBoxOf() and checkNumberBoxes() find the helper by this name.
        setObjectName(QStringLiteral("numberBox"));
        // As a child of the box, the helper is deleted with it.
        box->installEventFilter(this);
    }

    bool holdsNumber() const { return isNumber() && inRange(); }

    void setRange(const NumberRange& range) { range_ = range; }

    // Shows the message and puts the focus back; false when the box holds no number.
    bool check() {
        if (holdsNumber())
            return true;
        refuse();
        takeFocus();
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // refusing_ ignores the focus loss that the message box opened by refuse() causes itself.
        if (watched != box_ || event->type() != QEvent::FocusOut || refusing_ || isReadOnly(box_))
            return false;
        if (holdsNumber()) {
            // Forgetting the told text means the same bad text is refused again after a valid
            // number was held.
            told_.reset();
            return false;
        }
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const QWidget* next = QApplication::focusWidget();
        // The focus going to another window, a popup or the menu bar is no move within the form,
        // so it is not checked.
        const bool leavesTheWindow = reason == Qt::ActiveWindowFocusReason ||
                                     reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
        // Once told, the text may be left as it is: the save's check names it again.
        if (!leavesTheWindow && !(next && next->property(kLetsNumbersGo).toBool()) &&
            told_ != boxText(box_)) {
            told_ = boxText(box_);
            refuse();
            // The focus goes back once the move under way has ended.
            QTimer::singleShot(0, this, [this] { takeFocus(); });
        }
        // The event is never consumed, so the box always gets its focus-out.
        return false;
    }

private:
    void refuse() {
        refusing_ = true;
        messageBox(box_->window(), message(), QStringLiteral("提醒"), MB_ICONERROR);
        refusing_ = false;
    }

    void takeFocus() {
        box_->setFocus(Qt::OtherFocusReason);
        if (auto* combo = qobject_cast<QComboBox*>(box_); combo && combo->lineEdit())
            combo->lineEdit()->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(box_))
            edit->selectAll();
    }

    bool isNumber() const {
        const auto kind = kind_();
        // A kind of nullopt means the box takes no number now, so any text passes.
        return !kind || forms::isNumber(boxText(box_), *kind);
    }

    // A box that takes no number now, or holds none, is not out of range.
    bool inRange() const {
        if (!range_ || !kind_())
            return true;
        const auto value = numberOf(boxText(box_));
        return !value || range_->holds(*value);
    }

    QString message() const {
        // The kind message comes first; only text that parses gets the out-of-range text.
        if (!isNumber())
            return (kind_() == NumberKind::Integer ? QStringLiteral("“%1”必须是整数！")
                                                   : QStringLiteral("“%1”必须是数字！"))
                .arg(caption());
        return outOfRangeText(caption());
    }

    QString caption() const {
        // A given caption is used first, then the first window label that has this box as buddy
        // and a non-empty caption, then the fallback.
        if (!caption_.isEmpty())
            return captionOf(caption_);
        for (const QLabel* label : box_->window()->findChildren<QLabel*>())
            if (label->buddy() == box_ && !captionOf(label->text()).isEmpty())
                return captionOf(label->text());
        return fallbackCaption_;
    }

    QWidget* box_;
    std::function<std::optional<NumberKind>()> kind_;
    QString caption_;
    QString fallbackCaption_;
    std::optional<NumberRange> range_;
    bool refusing_ = false;
    std::optional<QString> told_; // the text last refused as the box was left
};

NumberBox* numberBoxOf(const QWidget* box) {
    // Only direct children are searched, so the helper of a box nested inside this widget is not
    // taken as its own.
    return box->findChild<NumberBox*>(QStringLiteral("numberBox"), Qt::FindDirectChildrenOnly);
}

} // namespace

bool NumberRange::holds(const Decimal& given) const {
    // Example: with places 2, the value 1.005 rounds to 1.01, and with least 1.01 and
    // leastExcluded it is refused.
    const Decimal value = places ? given.round(*places, RoundingMode::HalfAwayFromZero) : given;
    if (least && (leastExcluded ? value <= *least : value < *least))
        return false;
    return !most || value <= *most;
}

void makeNumberBox(QWidget* box, NumberKind kind, const QString& caption) {
    // The new helper is owned by the box through its parent.
    new NumberBox(
        box, [kind] { return std::optional(kind); }, caption, QString());
}

void makeNumberBox(QWidget* box, std::function<std::optional<NumberKind>()> kind,
                   const QString& fallbackCaption) {
    new NumberBox(box, std::move(kind), QString(), fallbackCaption);
}

void setNumberRange(QWidget* box, const NumberRange& range) {
    // A box given a range without being made a number box first becomes a decimal box, so the
    // range has a helper to keep it.
    if (numberBoxOf(box) == nullptr)
        makeNumberBox(box, NumberKind::Decimal);
    numberBoxOf(box)->setRange(range);
}

bool holdsNumber(const QWidget* box) {
    const NumberBox* numberBox = numberBoxOf(box);
    // A widget without a helper always passes.
    return numberBox == nullptr || numberBox->holdsNumber();
}

bool checkNumberBoxes(QWidget* window) {
    // findChildren searches the whole tree below the window; the loop stops at the first refusal,
    // so only one message shows.
    for (NumberBox* box : window->findChildren<NumberBox*>(QStringLiteral("numberBox")))
        if (!box->check())
            return false;
    return true;
}

bool checkNumberBoxes(const std::vector<QWidget*>& boxes) {
    for (QWidget* box : boxes)
        if (NumberBox* numberBox = box ? numberBoxOf(box) : nullptr; numberBox && !numberBox->check())
            return false;
    return true;
}

void letLeaveNumberBoxes(QWidget* widget) {
    widget->setProperty(kLetsNumbersGo, true);
}

} // namespace zv::forms
