#pragma once

#include <QString>

namespace hestova {

// The folder the program keeps its files in (qz/, photo folders, mysql5qz/): the environment
// variable HESTOVA_HOME when set, otherwise the folder of the executable.
QString programFolder();

// A path below the program folder, such as "qz/qz.ini".
QString programPath(const QString& relative);

} // namespace hestova
