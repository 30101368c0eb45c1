// Look-and-feel skin names for single widgets: the styles Qt offers (Fusion, Windows) and a few
// named colour palettes.
#pragma once

#include <QStringList>

class QWidget;

namespace zv::forms {

// Every name applySkinName knows, styles first.
QStringList skinNames();
// Gives the widget the named skin, or its native look back for "". An unknown name changes nothing
// and gives false.
bool applySkinName(QWidget* widget, const QString& name);

} // namespace zv::forms
