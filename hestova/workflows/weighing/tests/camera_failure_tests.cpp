// A weighing window whose camera cannot be opened, on an X display with a window manager, where a box
// takes the focus and gives it back to the window: the failure is told once, the window stays in use,
// and the camera button tries the camera again.
#include "CameraView.h"
#include "ManagedDisplay.h"
#include "TfmRKZJ2.h"
#include "WeighingFixture.h"
#include "WindowOpener.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace weighing_testing {
namespace {

using hestova::testing::DisplayEnvironment;
using hestova::workflows::TfmRKZJ2;

[[maybe_unused]] const auto* const displayEnvironment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// The program's real message boxes on the screen: each one shown is recorded, and answered with its
// button once it has become the active window, as the operator does.
class OperatorAtBoxes : public QObject {
public:
    OperatorAtBoxes() : previous_(zv::forms::setDialogService(nullptr)) { qApp->installEventFilter(this); }
    ~OperatorAtBoxes() override {
        qApp->removeEventFilter(this);
        zv::forms::setDialogService(previous_);
    }
    const QStringList& shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr)
            return false;
        if (event->type() == QEvent::Show) {
            shown_ << box->text();
            // One that never becomes active fails the test instead of holding it.
            QTimer::singleShot(zv::scaledWait(20000), box, [box] {
                ADD_FAILURE() << "the box never became active: " << box->text().toStdString();
                box->reject();
            });
        } else if (event->type() == QEvent::WindowActivate) {
            QMetaObject::invokeMethod(
                box, [box] { box->defaultButton()->click(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    zv::forms::DialogService* previous_;
    QStringList shown_;
};

class CameraThatCannotOpen : public WeighingTest {
protected:
    // Once `count` boxes are answered the operator clicks the window (the window manager may have given
    // it the focus back already, or not): true when it is then the active window, no box is open and
    // there were `count` boxes. A box that an activation brings shows before the activation is over.
    bool settlesAfter(TfmRKZJ2& window, int count) {
        const auto noBox = [] {
            return QApplication::activeModalWidget() == nullptr;
        };
        const auto more = [&] {
            return boxes.shown().size() > count;
        };
        if (!QTest::qWaitFor([&] { return boxes.shown().size() >= count && noBox(); }, zv::scaledWait(20000)))
            return false;
        click(*window.cxImage1);
        (void)QTest::qWaitFor([&] { return (window.isActiveWindow() && noBox()) || more(); },
                              zv::scaledWait(20000));
        return !more() && window.isActiveWindow() && noBox();
    }

    // Real input through the X server, as from the operator's mouse and keyboard.
    static void input(const QStringList& arguments) {
        EXPECT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
    }
    static void click(QWidget& widget) {
        const QPoint centre = widget.mapToGlobal(widget.rect().center());
        input({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    }

    OperatorAtBoxes boxes;
};

TEST_F(CameraThatCannotOpen, IsToldOnceAndTriedAgainByTheButton) {
    voucher(150, 1);
    switches({{1002, "1"}});
    env.writeIni("摄像头", "channel0", "/dev/video-missing");
    TfmRKZJ2 window(env.main.get(), hestova::VoucherKey{"一分厂", 150}, hestova::OpenedFromEntry);
    window.show();
    const QString failure = QString::fromUtf8(hestova::cameraFailureMessage);

    ASSERT_TRUE(settlesAfter(window, 1)) << boxes.shown().join("|").toStdString();
    EXPECT_EQ(boxes.shown(), QStringList{failure});
    EXPECT_EQ(window.bbnControl->text(), "打开监控");

    // The window takes typing and clicks; the camera button tries the camera again.
    window.edtValue->setFocus();
    input({"type", "150"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.edtValue->text() == "150"; }, zv::scaledWait(20000)));
    click(*window.bbnControl);
    ASSERT_TRUE(settlesAfter(window, 2)) << boxes.shown().join("|").toStdString();
    EXPECT_EQ(boxes.shown().back(), failure);
    EXPECT_EQ(window.bbnControl->text(), "打开监控");
}

} // namespace
} // namespace weighing_testing
