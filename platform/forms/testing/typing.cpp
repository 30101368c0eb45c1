/*
 * Sends the text to the widget at once as an input-method commit event, the way composed Chinese
 * characters arrive.
 */
#include "forms/testing/typing.h"

#include <QCoreApplication>
#include <QInputMethodEvent>

namespace zv::forms::testing {

void commitText(QWidget* editor, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(editor, &event);
}

} // namespace zv::forms::testing
