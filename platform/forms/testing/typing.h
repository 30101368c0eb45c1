#pragma once

class QWidget;
class QString;

namespace zv::forms::testing {

// Text as an input method commits it into the editor: how Chinese letters reach a box.
void commitText(QWidget* editor, const QString& text);

} // namespace zv::forms::testing
