/*
 * Implements RecordingDialogs. Message boxes are recorded and answered. Input, file and modal
 * dialogs report a non-fatal test failure and return their cancelled value, so the test keeps
 * running.
 */
#include "forms/testing/dialogs_in_front.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace zv::forms::testing {

int RecordingDialogs::messageBox(QWidget*, const QString& text, const QString&, unsigned flags) {
    texts.push_back(text);
    // The low four bits of the Windows-style flags select the button set. Only the yes/no sets get
    // IDYES; every other set gets IDOK.
    const unsigned buttons = flags & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

std::optional<QString> RecordingDialogs::inputQuery(QWidget*, const QString& caption, const QString&,
                                                    const QString&, bool) {
    ADD_FAILURE() << "unexpected input box \"" << caption.toStdString() << "\"";
    return std::nullopt;
}

QString RecordingDialogs::openFileName(QWidget*, const QString& caption, const QString&, const QString&) {
    ADD_FAILURE() << "unexpected file dialog \"" << caption.toStdString() << "\"";
    return {};
}

QString RecordingDialogs::saveFileName(QWidget*, const QString& caption, const QString&, const QString&,
                                       const QString&) {
    ADD_FAILURE() << "unexpected file dialog \"" << caption.toStdString() << "\"";
    return {};
}

int RecordingDialogs::runModal(QDialog& window) {
    ADD_FAILURE() << "unexpected window " << window.objectName().toStdString();
    return QDialog::Rejected;
}

} // namespace zv::forms::testing
