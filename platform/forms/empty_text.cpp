/*
 * Stores the text as a dynamic property of the view and shows it through one mouse-transparent
 * label over the viewport. The label is made on the first setEmptyText and found again by its type
 * afterwards. On each viewport paint or resize it reads the property, the row count under the root
 * index and the viewport size again, so it follows model changes without any model signals.
 */
#include "empty_text.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

namespace zv::forms {
namespace {

constexpr const char* kEmptyTextProperty = "zvEmptyText";

// A label over the view's viewport, shown while the model has no rows; it follows each repaint.
class EmptyTextLabel final : public QLabel {
public:
    explicit EmptyTextLabel(QAbstractItemView* view) : QLabel(view->viewport()), view_(view) {
        setObjectName("emptyText");
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setForegroundRole(QPalette::PlaceholderText);
        view->viewport()->installEventFilter(this);
    }

    void refresh() {
        setText(emptyText(view_));
        const bool empty = !view_->model() || view_->model()->rowCount(view_->rootIndex()) == 0;
        // Covers the viewport less 4 px at the sides and bottom and 8 px at the top.
        setGeometry(view_->viewport()->rect().adjusted(4, 8, -4, -4));
        // Shown only when there are no rows and the text is not empty; no model counts as no rows.
        setVisible(empty && !text().isEmpty());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_->viewport() &&
            (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
            refresh();
        return false;
    }

private:
    QAbstractItemView* view_;
};

// Found by type among the viewport's children, so repeated setEmptyText calls reuse one label
// instead of stacking new ones.
EmptyTextLabel* label(const QAbstractItemView* view) {
    for (QObject* child : view->viewport()->children())
        if (auto* found = dynamic_cast<EmptyTextLabel*>(child))
            return found;
    return nullptr;
}

} // namespace

void setEmptyText(QAbstractItemView* view, const QString& text) {
    view->setProperty(kEmptyTextProperty, text);
    EmptyTextLabel* shown = label(view);
    if (!shown)
        shown = new EmptyTextLabel(view);
    shown->refresh();
}

QString emptyText(const QAbstractItemView* view) {
    return view->property(kEmptyTextProperty).toString();
}

} // namespace zv::forms
