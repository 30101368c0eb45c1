// The running programs of this user in this exchange namespace, as the process table shows them. A
// program's namespace is ZV_IPC_NAMESPACE of its environment, or the value of its option --ns (the
// stand-ins' way of naming it), so that a depot program, the tests beside it and another user's
// programs each see their own stand-ins only.
#pragma once

#include <string_view>

namespace zv {

// True when a running process of this user and namespace has an executable whose file name equals
// name, ignoring the case of A-Z only (from /proc: the executable link where it can be read,
// otherwise the first word of the command line, otherwise the process name).
bool isProcessRunning(std::string_view name);

} // namespace zv
