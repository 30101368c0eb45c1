/*
 * Drives a combo box with the mouse and commits input-method text into editors; each step that
 * cannot happen fails the current gtest test through an ASSERT, which also returns early.
 */
#include "forms/testing/user_input.h"

#include "testing/wait_scale.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::forms::testing {

void pickWithTheMouse(QComboBox* list, const QString& entry) {
    list->setFocus(Qt::MouseFocusReason);
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // findText gives -1 for a text that is no entry, which makes an invalid index; the next
    // assertion then reports the entry.
    const QModelIndex index = view->model()->index(list->findText(entry), 0);
    ASSERT_TRUE(index.isValid()) << entry.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // The popup closing is the sign that the click was taken; the wait is scaled by scaledWait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->window()->isVisible(); }, zv::scaledWait(2000)));
}

void commitText(QWidget* editor, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(editor, &event);
}

} // namespace zv::forms::testing
