/*
 * Tests that the onEnter and onLeave callbacks of an editable combo box count focus moving into
 * and out of the box, but not the focus shifts its own drop-down list causes. The fixture shows
 * and activates a window, puts focus on the other box, then zeroes both counters so that nothing
 * from setting up is counted. The steps run in order, each waits briefly for queued events, and
 * the counts checked after each are running totals.
 */
#include "forms/box_focus.h"
#include "forms/testing/test_application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace zv::forms {
namespace {

// An editable drop-down box and a plain box in a window, counting entries into and exits from the
// drop-down box.
class BoxFocusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::testApplication(); }

    BoxFocusTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        box->setEditable(true);
        box->addItems({"15.0", "15.5", "16.0"});
        // The callbacks are given the window as their context.
        onEnter(box, &window, [this] { ++entered; });
        onLeave(box, &window, [this] { ++left; });
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus(Qt::MouseFocusReason);
        // Zeroed last, so any entry or exit while the window was shown and focus placed is not
        // counted.
        entered = left = 0;
    }

    QDialog window;
    QComboBox* box = new QComboBox(&window);
    QLineEdit* other = new QLineEdit(&window);
    int entered = 0;
    int left = 0;
};

TEST_F(BoxFocusTest, OpeningTheBoxsOwnListIsNeitherLeavingNorEntering) {
    const struct {
        const char* step;
        std::function<void()> run;
        int entered;
        int left;
    } steps[] = {
        {"click into the box", [&] { box->setFocus(Qt::MouseFocusReason); }, 1, 0},
        {"open its list", [&] { box->showPopup(); }, 1, 0},
        {"close its list", [&] { box->hidePopup(); }, 1, 0},
        {"tab to the next box", [&] { QTest::keyClick(box->lineEdit(), Qt::Key_Tab); }, 1, 1},
        {"back with Shift+Tab", [&] { QTest::keyClick(other, Qt::Key_Backtab); }, 2, 1},
        {"open the list again", [&] { box->showPopup(); }, 2, 1},
        {"choose an item with the keyboard",
         [&] {
             // The keys go to the list's view: Down moves to the next item and Return chooses it
             // and closes the list, with no entry or exit counted.
             QTest::keyClick(box->view(), Qt::Key_Down);
             QTest::keyClick(box->view(), Qt::Key_Return);
         },
         2, 1},
        {"click into the other box", [&] { other->setFocus(Qt::MouseFocusReason); }, 2, 2},
    };
    for (const auto& step : steps) {
        step.run();
        // Lets queued popup and focus events be handled before the counts are read.
        QTest::qWait(10);
        EXPECT_EQ(entered, step.entered) << step.step;
        EXPECT_EQ(left, step.left) << step.step;
    }
    // No popup is left open once the steps end.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
} // namespace zv::forms
