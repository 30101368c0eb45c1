#include "forms/box_focus.h"

#include "forms/field_links.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

namespace zv::forms {
namespace {

// Focus that moves within the window, not to or from a popup or another window. A box opening its
// list loses the focus twice, to the popup and then to the list inside it.
bool movesWithinWindow(const QFocusEvent& event) {
    return event.reason() != Qt::PopupFocusReason && event.reason() != Qt::ActiveWindowFocusReason &&
           QApplication::activePopupWidget() == nullptr;
}

class FocusWatch final : public QObject {
public:
    FocusWatch(QWidget* box, QEvent::Type type, QObject* context, std::function<void()> handler)
        : QObject(box), type_(type), context_(context), handler_(std::move(handler)) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != type_ || !context_ ||
            !movesWithinWindow(*static_cast<QFocusEvent*>(event)))
            return false;
        if (auto* list = qobject_cast<QComboBox*>(watched); list && type_ == QEvent::FocusOut)
            if (ListLink* link = listLink(list))
                link->acceptTyped();
        handler_();
        return false;
    }

private:
    QEvent::Type type_;
    QPointer<QObject> context_;
    std::function<void()> handler_;
};

} // namespace

void onEnter(QWidget* box, QObject* context, std::function<void()> handler) {
    new FocusWatch(box, QEvent::FocusIn, context, std::move(handler));
}

void onLeave(QWidget* box, QObject* context, std::function<void()> handler) {
    new FocusWatch(box, QEvent::FocusOut, context, std::move(handler));
}

} // namespace zv::forms
