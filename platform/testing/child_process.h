#pragma once
// Waiting for a child process of a test with a limit, so that a child that never ends fails the test
// instead of holding the run.
#include <chrono>
#include <optional>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

namespace zv::testing {

// Waits up to `limit` for `pid` to end and gives its status; one still running then is killed and
// reaped, and nothing is given.
inline std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

} // namespace zv::testing
