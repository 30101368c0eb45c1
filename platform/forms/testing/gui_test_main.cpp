// main() of the widget tests: one application object for the whole run, destroyed before exit.
#include "forms/testing/forgotten_box_watch.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zv::forms::testing::watchForForgottenBoxes(app);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
