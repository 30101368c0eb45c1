#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zv::odbc::testing {

// A MariaDB server of the test program's own (scripts/db-start in a temporary folder), for tests that
// stop and start it: the harness's server is shared by the other test programs of the run. While it
// lives, ZV_DB_DIR names its folder, so TestDatabase and TestServer use it. Started again, it keeps
// its port and socket.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    void stop();
    void start();
    void restart() {
        stop();
        start();
    }

private:
    std::filesystem::path folder_;
    std::optional<std::string> previousDbDir_;
};

} // namespace zv::odbc::testing
