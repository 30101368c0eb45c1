#include "forms/dialogs.h"
#include "forms/error_text.h"
#include "odbc/error.h"

#include <QDialog>
#include <QMetaObject>

namespace zv::forms {
namespace {

// Tells the error of an opening, a lost connection every time; whether it was one.
bool tellOpeningError(QWidget* owner, const std::exception& error) {
    const auto* database = dynamic_cast<const odbc::Error*>(&error);
    const bool cutOff = database != nullptr && database->connectionLost();
    if (cutOff)
        showErrorBox(owner, errorText(error));
    else
        showErrorBox(owner, error);
    return cutOff;
}

} // namespace

bool guardOpening(QWidget* owner, const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        tellOpeningError(owner, e);
        return false;
    }
}

void guardWindowShow(QDialog& window, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        // Not closed from within the show itself: a modal loop that has not started would miss it.
        if (tellOpeningError(&window, e))
            QMetaObject::invokeMethod(&window, &QDialog::reject, Qt::QueuedConnection);
    }
}

} // namespace zv::forms
