// Tests: an exchange namespace of the test's own (ZV_IPC_NAMESPACE), so that no other test, depot
// program or stand-in meets its blocks, messages and programs. When it ends, what is left of it goes:
// the blocks of peers that ended without closing them and the message folder.
#pragma once

#include "ipc/ipc_namespace.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace zv::testing {

class PrivateNamespace {
public:
    explicit PrivateNamespace(const std::string& tag) {
        static std::atomic<int> count{0};
        name_ = tag + std::to_string(::getpid()) + "-" + std::to_string(++count);
        if (const char* previous = std::getenv("ZV_IPC_NAMESPACE"))
            previous_ = previous;
        ::setenv("ZV_IPC_NAMESPACE", name_.c_str(), 1);
    }
    ~PrivateNamespace() {
        removeLeftovers(name_);
        if (previous_)
            ::setenv("ZV_IPC_NAMESPACE", previous_->c_str(), 1);
        else
            ::unsetenv("ZV_IPC_NAMESPACE");
    }
    PrivateNamespace(const PrivateNamespace&) = delete;
    PrivateNamespace& operator=(const PrivateNamespace&) = delete;

    const std::string& name() const { return name_; }

    // Removes the blocks and the message folder of this user's namespace name.
    static void removeLeftovers(const std::string& name) {
        namespace fs = std::filesystem;
        if (name.empty())
            return; // never the default namespace
        const std::string prefix = "zv." + std::to_string(::geteuid()) + "." + name + ".";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/dev/shm", error))
            if (entry.path().filename().string().starts_with(prefix))
                fs::remove(entry.path(), error);
        if (const auto folder = ipcSocketFolder(name))
            fs::remove_all(*folder, error);
    }

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace zv::testing
