/*
 * Runs a MariaDB server of the program's own in a new folder under /tmp, through the db-start and
 * db-stop scripts under ZV_SOURCE_DIR. While the object lives, ZV_DB_DIR names that folder.
 * Destruction restores the earlier value, stops the server and removes the folder.
 */
#include "odbc/testing/private_server.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace zv::odbc::testing {
namespace {

void runScript(const char* script, const std::filesystem::path& folder) {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    if (source == nullptr)
        throw std::runtime_error("ZV_SOURCE_DIR is not set: register the test with zv_add_test");
    // Both paths are single-quoted so that spaces pass through the shell as one argument, e.g.
    // '<source>/scripts/db-start' '/tmp/zv-db-ab12cd'.
    const std::string command =
        std::string("'") + source + "/scripts/" + script + "' '" + folder.string() + "'";
    // Any nonzero status, including a shell that could not run, throws with the whole command.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(command + " failed");
}

} // namespace

PrivateServer::PrivateServer() {
    // Short: the server's socket path must fit a unix socket address.
    std::string pattern = "/tmp/zv-db-XXXXXX";
    // mkdtemp fills in the XXXXXX in the string's own buffer, so pattern then names the folder it
    // made.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for a private database server");
    folder_ = pattern;
    if (const char* current = std::getenv("ZV_DB_DIR"))
        previousDbDir_ = current;
    // Started before ZV_DB_DIR is set: when start throws, the constructor fails and the variable
    // keeps its earlier value.
    start();
    setenv("ZV_DB_DIR", folder_.c_str(), 1);
}

PrivateServer::~PrivateServer() {
    // The environment is restored first, so it is restored even when stopping fails.
    if (previousDbDir_)
        setenv("ZV_DB_DIR", previousDbDir_->c_str(), 1);
    else
        unsetenv("ZV_DB_DIR");
    try {
        stop();
    } catch (const std::exception&) {
        // The folder is kept because the server may still be running in it.
        return; // left running; its folder names it
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void PrivateServer::stop() {
    runScript("db-stop", folder_);
}

void PrivateServer::start() {
    runScript("db-start", folder_);
}

} // namespace zv::odbc::testing
