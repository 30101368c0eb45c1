// The wait window on an X display with a window manager, which puts a window on the screen in its own
// time: shown, and shown again after a box, it is on the screen and painted before the work that
// follows holds the thread (no event is handled here after it is shown).
#include "ManagedDisplay.h"
#include "TfmWait.h"
#include "forms/testing/test_application.h"

#include <QImage>
#include <QScreen>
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

} // namespace
