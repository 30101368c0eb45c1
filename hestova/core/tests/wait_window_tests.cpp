// The wait window on an X display with a window manager, which puts a window on the screen in its own
// time: shown, and shown again after a box, it is on the screen and painted before the work that
// follows holds the thread (no event is handled here after it is shown).
#include "ManagedDisplay.h"
#include "TfmWait.h"
#include "forms/testing/test_application.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <functional>

namespace {

[[maybe_unused]] const auto* const displayEnvironment =
    ::testing::AddGlobalTestEnvironment(new hestova::testing::DisplayEnvironment);

// The window's pixels as the display holds them.
QImage onScreen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(WaitWindow, IsPaintedOnTheScreenBeforeTheWorkGoesOn) {
    zv::forms::testing::testApplication();
    TfmWait wait;
    const struct {
        const char* name;
        std::function<void()> shown; // within the ShownProgress's lifetime
    } cases[] = {
        {"shown",
         [] {
         }},
        {"shown again after a box",
         [] {
             hestova::ShownProgress::setAside();
             hestova::ShownProgress::paintAgain();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hestova::ShownProgress progress(hestova::kWaitingForServer, 0);
        c.shown();
        ASSERT_TRUE(wait.windowHandle()->isExposed());
        const QImage painted = wait.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(onScreen(wait) == painted);
    }
}

// Shown again just after a box over the window at work closed (no window is active yet), it is put
// above that window, not below it where the window manager puts a window mapped unasked.
TEST(WaitWindow, ComesBackAboveTheWindowAtWorkAfterABox) {
    zv::forms::testing::testApplication();
    // The program's main window, the wait window's owner and the window at work's.
    QWidget main;
    main.resize(900, 700);
    main.show();
    TfmWait wait(&main);
    QDialog work(&main);
    work.resize(600, 400);
    work.setModal(true);
    work.show();
    const auto settle = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return done();
    };
    work.activateWindow();
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == &work; }));
    hestova::ShownProgress progress(hestova::kWaitingForServer, 0);
    hestova::ShownProgress::setAside();
    QMessageBox box(QMessageBox::Warning, "提醒", "覆盖以下表之后，表中的记录将比现在少", QMessageBox::Yes,
                    &work);
    box.open();
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == &box; }));
    // Answered as the clerk answers it, by a key the X server stamps.
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Return"}), 0);
    ASSERT_TRUE(settle([&] { return !box.isVisible(); }));
    hestova::ShownProgress::paintAgain();
    // Owned by the window at work, which a window manager keeps it above (one owned by the main window
    // went below the modal window at work under openbox as the clerk answered).
    EXPECT_EQ(wait.windowHandle()->transientParent(), work.windowHandle());
    const QImage painted = wait.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(onScreen(wait) == painted);
}

} // namespace
