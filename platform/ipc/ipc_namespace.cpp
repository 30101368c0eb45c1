/*
 * Takes the IPC namespace from the environment and makes the user's socket folder for it.
 * ipcNamespaceName filters a name down to a small character set, and ipcSocketFolder creates and
 * checks two folder levels before returning the inner one.
 */
#include "ipc/ipc_namespace.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

std::string ipcNamespaceName(std::string_view text) {
    std::string name(text);
    // Other bytes are dropped, not rejected: "a/b c" becomes "abc", so the result never contains
    // '/'.
    std::erase_if(name, [](unsigned char c) { return !std::isalnum(c) && c != '-' && c != '_' && c != '.'; });
    return name;
}

std::string ipcNamespace() {
    const char* value = std::getenv("ZV_IPC_NAMESPACE");
    return ipcNamespaceName(value ? value : "");
}

std::optional<std::filesystem::path> ipcSocketFolder() {
    return ipcSocketFolder(ipcNamespace());
}

std::optional<std::filesystem::path> ipcSocketFolder(const std::string& ns) {
    namespace fs = std::filesystem;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path base = runtime && *runtime
                              ? fs::path(runtime) / "zv-ipc"
                              : fs::temp_directory_path() / ("zv-ipc-" + std::to_string(::geteuid()));
    // A failed mkdir, e.g. for an existing folder, is ignored; lstat then decides: each level must
    // be a real directory, not a link, owned by this user, with no group or other bits, or no
    // folder is returned.
    for (const fs::path& folder : {base, base / (ns.empty() ? "default" : ns)}) {
        ::mkdir(folder.c_str(), 0700);
        struct stat status {};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
            return std::nullopt;
    }
    return base / (ns.empty() ? "default" : ns);
}

} // namespace zv
