#pragma once

class QComboBox;
class QString;

namespace zv::forms::testing {

// Picks the entry of the list with the mouse, as a clerk does: into the box, the drop-down opened, the
// entry clicked; returns once the drop-down has closed. Fails the test where it cannot.
void pickWithTheMouse(QComboBox* list, const QString& entry);

} // namespace zv::forms::testing
