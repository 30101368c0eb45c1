// The running processes of this computer, as the process table shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// File-name part of every running process's executable (from /proc: the executable link where it
// can be read, otherwise the first word of the command line, otherwise the process name).
std::vector<std::string> runningExecutableNames();

// True when a running process's executable file name equals name, ignoring the case of A-Z only.
bool isProcessRunning(std::string_view name);

} // namespace zv
