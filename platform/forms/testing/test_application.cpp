#include "forms/testing/test_application.h"

#include "forms/testing/forgotten_box_watch.h"

#include <QApplication>

namespace zv::forms::testing {

QApplication& testApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QApplication::instance())) {
        watchForForgottenBoxes(*existing);
        return *existing;
    }
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing it down among the exit handlers crashes Qt's own global objects.
    static auto* app = new QApplication(argc, argv);
    watchForForgottenBoxes(*app);
    return *app;
}

} // namespace zv::forms::testing
