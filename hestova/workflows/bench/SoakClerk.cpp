/*
 * Answers every dialog request without showing anything: each box, query, file prompt and modal
 * window is recorded in shown_ and answered at once, so a terminal never waits for a person.
 */
#include "SoakClerk.h"

#include <QDialog>
#include <utility>

namespace hestova::soak {

using namespace zv::forms;

QStringList SoakClerk::takeShown() {
    // Empties the record as it returns it, so each call reports only what came after the previous
    // one.
    return std::exchange(shown_, {});
}

int SoakClerk::messageBox(QWidget*, const QString& text, const QString&, unsigned flags) {
    // Line breaks and tabs become spaces, so each message stays a single entry on a single report
    // line.
    shown_ << QString(text).replace('\n', ' ').replace('\t', ' ');
    // The default-button bits choose the second button; otherwise the first is the answer.
    // Example: MB_YESNO | MB_DEFBUTTON2 returns IDNO.
    const bool second = (flags & 0xF00) == MB_DEFBUTTON2;
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return second ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return second ? IDCANCEL : IDRETRY;
    case MB_ABORTRETRYIGNORE:
        return second ? IDRETRY : IDABORT;
    // MB_OK and any other style answer IDOK.
    default:
        return IDOK;
    }
}

std::optional<QString> SoakClerk::inputQuery(QWidget*, const QString& caption, const QString&, const QString&,
                                             bool) {
    shown_ << "[" + caption + "]";
    // No input is ever given, as if the prompt were cancelled.
    return std::nullopt;
}

QString SoakClerk::openFileName(QWidget*, const QString& caption, const QString&, const QString&) {
    shown_ << "[" + caption + "]";
    return {};
}

QString SoakClerk::saveFileName(QWidget*, const QString& caption, const QString&, const QString&,
                                const QString&) {
    shown_ << "[" + caption + "]";
    return {};
}

int SoakClerk::runModal(QDialog& window) {
    shown_ << "[" + window.objectName() + "]";
    // Modal windows are rejected without running, so the caller takes its cancel path.
    return QDialog::Rejected;
}

} // namespace hestova::soak
