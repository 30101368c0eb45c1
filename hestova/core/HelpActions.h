#pragma once

#include <QString>

class QWidget;

namespace hestova {

// F1 opens the help topic "/" + area + "/" + the window's caption, F2 the video help on the caption;
// a window whose help is filed under another name gives that name as `topic`.
void addHelpActions(QWidget* window, const QString& area, const QString& topic = {});
// F1 alone, for windows without a video tutorial.
void addChmHelpAction(QWidget* window, const QString& area, const QString& topic = {});

} // namespace hestova
