#pragma once

class QComboBox;
class QString;
class QWidget;

namespace zv::forms::testing {

// Picks the entry of the list with the mouse, as a clerk does: into the box, the drop-down opened, the
// entry clicked; returns once the drop-down has closed. Fails the test where it cannot.
void pickWithTheMouse(QComboBox* list, const QString& entry);

// Text as an input method commits it into the editor: how Chinese letters reach a box.
void commitText(QWidget* editor, const QString& text);

} // namespace zv::forms::testing
