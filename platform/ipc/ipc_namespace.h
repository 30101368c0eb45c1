// The namespace that keeps one user's named shared memory and thread messages apart from another
// set of programs of the same user (parallel tests, a demonstration beside a live system).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// $ZV_IPC_NAMESPACE, or empty. Only letters, digits, '-', '_' and '.' are kept.
std::string ipcNamespace();

// A namespace name as ipcNamespace gives it: only letters, digits, '-', '_' and '.' of text.
std::string ipcNamespaceName(std::string_view text);

// The user's folder of sockets for the namespace: <runtime dir>/zv-ipc/<namespace or "default">
// (<temp>/zv-ipc-<uid>/... without a runtime dir), made 0700; nothing unless it is the user's own.
std::optional<std::filesystem::path> ipcSocketFolder();
// The same folder of the namespace name (as ipcNamespaceName gives it).
std::optional<std::filesystem::path> ipcSocketFolder(const std::string& name);

} // namespace zv
