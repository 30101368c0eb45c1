// The namespace that keeps one user's named shared memory and thread messages apart from another
// set of programs of the same user (parallel tests, a demonstration beside a live system).
#pragma once

#include <string>

namespace zv {

// $ZV_IPC_NAMESPACE, or empty. Only letters, digits, '-', '_' and '.' are kept.
std::string ipcNamespace();

} // namespace zv
