#include "forms/dialogs.h"
#include "forms/number_box.h"
#include "forms/testing/scripted_dialogs.h"
#include "forms/testing/test_application.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::forms {
namespace {

// A small window with a decimal box, an integer combo box, a plain box and a cancel button.
class NumberBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::testApplication(); }

    NumberBoxTest() {
        auto* form = new QFormLayout(&window);
        form->addRow("水   分：", moisture);
        form->addRow("长度:", length);
        form->addRow("备注", memo);
        form->addRow(cancel);
        length->setEditable(true);
        length->addItems({"6", "8"});
        makeNumberBox(moisture, NumberKind::Decimal);
        makeNumberBox(length, NumberKind::Integer);
        letLeaveNumberBoxes(cancel);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Types into the focused box and leaves it with Tab, as an operator does.
    void typeAndTab(QWidget* box, const QString& text) {
        box->setFocus(Qt::MouseFocusReason);
        QLineEdit* edit = qobject_cast<QLineEdit*>(box);
        if (auto* combo = qobject_cast<QComboBox*>(box))
            edit = combo->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // A text typed into a box and left with Tab: refused with `message` (the box keeps the focus and
    // holds no number), or taken when `message` is nullptr.
    struct Typed {
        QWidget* box;
        const char* typed;
        const char* message;
    };
    void typeAndCheckRefusal(const Typed& c) {
        if (c.message)
            dialogs.expectMessage(c.message);
        typeAndTab(c.box, c.typed);
        QTest::qWait(10);
        EXPECT_EQ(dialogs.pending(), 0u) << c.typed;
        EXPECT_EQ(c.box->hasFocus(), c.message != nullptr) << c.typed;
        EXPECT_EQ(holdsNumber(c.box), c.message == nullptr) << c.typed;
    }

    QDialog window;
    QLineEdit* moisture = new QLineEdit(&window);
    QComboBox* length = new QComboBox(&window);
    QLineEdit* memo = new QLineEdit(&window);
    QPushButton* cancel = new QPushButton("取消", &window);
    testing::ScriptedDialogs dialogs;
};

TEST_F(NumberBoxTest, ABoxRefusesToBeLeftWithANonNumberAndNamesItsCaption) {
    const Typed cases[] = {
        {moisture, "abc", "“水分”必须是数字！"},
        {moisture, "14,5", "“水分”必须是数字！"},
        {moisture, " 14.5", nullptr},
        {moisture, "", nullptr},
        {length, "6.5", "“长度”必须是整数！"},
        {length, "x", "“长度”必须是整数！"},
        {length, "12", nullptr},
    };
    for (const Typed& c : cases)
        typeAndCheckRefusal(c);
    EXPECT_TRUE(holdsNumber(memo)); // not a number box
}

TEST_F(NumberBoxTest, CancelLeavesFreelyButASaveChecksEveryBox) {
    moisture->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(moisture, "abc");
    cancel->setFocus(Qt::MouseFocusReason); // no message
    EXPECT_EQ(dialogs.pending(), 0u);
    EXPECT_TRUE(dialogs.shown().empty());

    length->setEditText("7x");
    dialogs.expectMessage("“水分”必须是数字！");
    EXPECT_FALSE(checkNumberBoxes(&window));
    EXPECT_TRUE(moisture->hasFocus());
    moisture->setText("15");
    dialogs.expectMessage("“长度”必须是整数！");
    EXPECT_FALSE(checkNumberBoxes(&window));
    length->setEditText("7");
    EXPECT_TRUE(checkNumberBoxes(&window));
}

TEST_F(NumberBoxTest, ABoxWithARangeRefusesANumberOutsideItAsItIsLeftAndAtTheCheck) {
    // Both are stored with one decimal: the value is checked as rounded to it.
    setNumberRange(moisture, {.least = Decimal::fromInt(0), .most = Decimal::fromInt(100), .places = 1});
    auto* weight = new QLineEdit(&window);
    static_cast<QFormLayout*>(window.layout())->insertRow(0, "容重:", weight);
    // The plain edit becomes a number box.
    setNumberRange(weight, {.least = Decimal::fromInt(0), .leastExcluded = true, .places = 1});
    const Typed cases[] = {
        {moisture, "101", "“水分”的数值超出范围！"},
        {moisture, "-3", "“水分”的数值超出范围！"},
        {moisture, "99999", "“水分”的数值超出范围！"},
        {moisture, "x", "“水分”必须是数字！"},
        {moisture, "0", nullptr},
        {moisture, "100.0", nullptr},
        {moisture, "100.049", nullptr}, // stored as 100.0
        {moisture, "100.05", "“水分”的数值超出范围！"},
        {moisture, "-0.04", nullptr}, // stored as 0.0
        {moisture, "", nullptr},
        {weight, "0", "“容重”的数值超出范围！"},
        {weight, "-700", "“容重”的数值超出范围！"},
        {weight, "0.04", "“容重”的数值超出范围！"}, // stored as 0.0
        {weight, "0.05", nullptr},                  // stored as 0.1
        {weight, "0.1", nullptr},
    };
    for (const Typed& c : cases) {
        typeAndCheckRefusal(c);
        if (c.message) {
            dialogs.expectMessage(c.message);
            EXPECT_FALSE(checkNumberBoxes(&window)) << c.typed;
        } else {
            EXPECT_TRUE(checkNumberBoxes(&window)) << c.typed;
        }
    }

    // A box the window fills is left freely, and named at the check.
    weight->setText("-1");
    weight->setReadOnly(true);
    weight->setFocus(Qt::MouseFocusReason);
    moisture->setFocus(Qt::TabFocusReason);
    QTest::qWait(10);
    EXPECT_TRUE(moisture->hasFocus());
    dialogs.expectMessage("“容重”的数值超出范围！");
    EXPECT_FALSE(checkNumberBoxes(&window));
}

TEST_F(NumberBoxTest, ARefusedTextIsToldOnceAsTheClerkMovesOn) {
    setNumberRange(moisture, {.least = Decimal::fromInt(0), .most = Decimal::fromInt(100), .places = 1});
    typeAndCheckRefusal({moisture, "150", "“水分”的数值超出范围！"});
    // Field after field with the same text, round the window twice: no further message.
    for (int move = 0; move < 8; ++move) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(10);
    }
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_TRUE(moisture->hasFocus());

    // Another text out of range is told again; a number, then the same text again, too.
    typeAndCheckRefusal({moisture, "101", "“水分”的数值超出范围！"});
    typeAndCheckRefusal({moisture, "15", nullptr});
    typeAndCheckRefusal({moisture, "101", "“水分”的数值超出范围！"});
    // Left as it is, the save's check names it.
    QTest::keyClick(moisture, Qt::Key_Tab);
    QTest::qWait(10);
    dialogs.expectMessage("“水分”的数值超出范围！");
    EXPECT_FALSE(checkNumberBoxes(&window));
    EXPECT_TRUE(moisture->hasFocus());
}

} // namespace
} // namespace zv::forms
