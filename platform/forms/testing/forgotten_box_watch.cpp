/*
 * Watches every Show event in the application for standard Qt boxes and starts a timer for each
 * showing. If the box is still visible from that same showing when the timer fires, the running
 * test fails with the box's text. The box is then rejected, which ends its modal loop. The filter
 * never consumes an event.
 */
#include "forms/testing/forgotten_box_watch.h"

#include "testing/wait_scale.h"

#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace zv::forms::testing {

namespace {

bool isStandardBox(QObject* object) {
    return qobject_cast<QMessageBox*>(object) || qobject_cast<QInputDialog*>(object) ||
           qobject_cast<QFileDialog*>(object) || qobject_cast<QColorDialog*>(object);
}

QString describe(QDialog& box) {
    if (auto* message = qobject_cast<QMessageBox*>(&box))
        return message->text();
    if (auto* input = qobject_cast<QInputDialog*>(&box))
        return input->labelText();
    return box.windowTitle();
}

} // namespace

bool ForgottenBoxWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !isStandardBox(watched))
        return false;
    QPointer<QDialog> box(static_cast<QDialog*>(watched));
    // Counting showings lets a timer from an earlier showing see a newer count and do nothing.
    const int showing = ++showings_[watched];
    // The box is the timer's context, so the timer is dropped if the box is destroyed first.
    QTimer::singleShot(limit_, box, [this, box, showing] {
        if (!box || !box->isVisible() || showings_.value(box) != showing)
            return;
        ADD_FAILURE() << "a box that no test answered was left open: " << describe(*box).toStdString();
        box->reject();
    });
    return false;
}

void watchForForgottenBoxes(QApplication& application) {
    static QApplication* watched = nullptr;
    if (watched == &application)
        return;
    watched = &application;
    application.installEventFilter(
        new ForgottenBoxWatch(zv::scaledWait(std::chrono::milliseconds(60000)), &application));
}

} // namespace zv::forms::testing
