/*
 * Shows a save in progress on the GUI thread. showSavesWaiting hands odbc::setSaveSign a start
 * callback and an end callback, which create and destroy one SavingSign held in a file-level
 * pointer. The sign pushes the wait cursor and lays a label along the bottom of the active window.
 * An application-wide event filter watches windows being blocked and unblocked. It hides the sign
 * while a modal widget other than the one active at the start is up, and shows it again once that
 * widget is gone.
 */
#include "forms/saving_sign.h"

#include "odbc/save_sign.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <memory>

namespace zv::forms {
namespace {

// The sign of the save under way. It steps aside while a box of its own blocks the windows.
class SavingSign final : public QObject {
public:
    SavingSign() : modal_(QApplication::activeModalWidget()) {
        if (QWidget* window = QApplication::activeWindow()) {
            line_ = new QLabel(QStringLiteral("正在保存…"), window);
            line_->setObjectName("savingLine");
            line_->setAutoFillBackground(true);
            line_->setIndent(6);
            const int height = line_->sizeHint().height() + 4;
            line_->setGeometry(0, window->height() - height, window->width(), height);
        }
        qApp->installEventFilter(this);
        show();
    }

    // The cursor is restored only when the sign is not aside, because stepAside already popped the
    // override that show pushed; this keeps one restore for each show.
    ~SavingSign() override {
        if (!aside_)
            QGuiApplication::restoreOverrideCursor();
        delete line_;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
            // Any modal widget other than the one recorded at the start counts as a box over the
            // save, whether the event came from blocking or unblocking.
            const bool boxShown = QApplication::activeModalWidget() != modal_;
            if (boxShown && !aside_)
                stepAside();
            else if (!boxShown && aside_)
                show();
        }
        return false;
    }

private:
    void show() {
        aside_ = false;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (line_) {
            line_->show();
            line_->raise();
            line_->repaint(); // painted and flushed now, with the cursor
        }
    }

    void stepAside() {
        aside_ = true;
        QGuiApplication::restoreOverrideCursor();
        if (line_)
            line_->hide();
    }

    QPointer<QWidget> modal_; // the modal window the save started in, if any
    QPointer<QLabel> line_;
    bool aside_ = false;
};

std::unique_ptr<SavingSign> sign;

bool onWindowsThread() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void showSavesWaiting() {
    odbc::setSaveSign(
        [] {
            if (onWindowsThread())
                sign = std::make_unique<SavingSign>();
        },
        [] {
            if (onWindowsThread())
                sign.reset();
        });
}

} // namespace zv::forms
