#include "ipc/ipc_namespace.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zv {

std::string ipcNamespace() {
    const char* value = std::getenv("ZV_IPC_NAMESPACE");
    std::string name = value ? value : "";
    std::erase_if(name, [](unsigned char c) { return !std::isalnum(c) && c != '-' && c != '_' && c != '.'; });
    return name;
}

} // namespace zv
