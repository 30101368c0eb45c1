#pragma once

#include <QString>

namespace hestova {

// The folder the program keeps its files in (qz/, photo folders, mysql5qz/): the environment
// variable HESTOVA_HOME when set, otherwise the folder of the executable.
QString programFolder();

// A path below the program folder, such as "qz/qz.ini".
QString programPath(const QString& relative);

// Start-up's check of qz/qz.ini: when the file is there but cannot be read (not GBK text, not a
// file, no right to read it), tells the user which file and why and returns false, and the program
// ends. A missing file passes: the windows that need it say so.
bool programIniReadable();

} // namespace hestova
