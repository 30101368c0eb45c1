// Runs shell commands for the tests that compare with outside tools.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace zv::test {

struct ShellResult {
    int status;
    std::string output; // standard output
};

inline ShellResult shell(const std::string& command) {
    ShellResult result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single-quoted for sh (the texts of the tests hold no single quote).
inline std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

} // namespace zv::test
