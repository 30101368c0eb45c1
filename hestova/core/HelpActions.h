#pragma once

#include <QString>

class QWidget;

namespace hestova {

// F1 opens the help topic "/" + area + "/" + the window's caption, F2 the video help on the caption.
void addHelpActions(QWidget* window, const QString& area);

} // namespace hestova
