/*
 * Gives the test program its own X display. It starts Xvfb and then openbox as child processes and
 * waits for each to be ready: Xvfb reports its display number through a pipe, and openbox touches
 * a file in a temporary folder. Both children end with the test program, and are stopped window
 * manager first, server second, whether construction fails or the object is destroyed.
 */
#include "ManagedDisplay.h"

#include "testing/wait_scale.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hestova::testing {
namespace {

// Runs the program as a child that ends with the test program; `keep` stays open in it.
pid_t spawn(const std::vector<std::string>& arguments, int keep = -1) {
    // The argument vector is built before the fork, so the child only closes descriptors and
    // execs.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child receives SIGTERM if the test program dies, so no X server is left running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Closes inherited descriptors 3 through 1023 except keep, so Xvfb keeps only the pipe's write
    // end.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep)
            close(fd);
    execvp(argv[0], argv.data());
    // Reached only when exec fails; _exit skips the parent's atexit handlers and stream flushes.
    _exit(127);
}

// With WNOHANG, waitpid returns 0 while the child still runs and reaps it once it has ended.
bool running(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

// A pid of -1 marks a child that never started or was already reaped, so nothing is signalled.
void stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

ManagedDisplay::ManagedDisplay() {
    try {
        startServer();
        startWindowManager();
    } catch (...) {
        stop(windowManager_);
        stop(server_);
        throw;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
}

ManagedDisplay::~ManagedDisplay() {
    stop(windowManager_);
    stop(server_);
}

// The server writes the display number it chose to the pipe once it takes connections.
void ManagedDisplay::startServer() {
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("no pipe for Xvfb");
    server_ = spawn(
        {"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        ends[1]);
    // The parent closes its copy of the write end, so the read sees end of file if Xvfb exits
    // without writing.
    close(ends[1]);
    std::string number;
    char c = 0;
    // The number ends at a newline; a failed start leaves it empty.
    while (read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
}

// openbox runs its start-up command once it manages the screen.
void ManagedDisplay::startWindowManager() {
    const QString ready = folder_.filePath("ready");
    windowManager_ = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready.toStdString()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(zv::scaledWait(20000));
    while (!QFile::exists(ready)) {
        if (!running(windowManager_)) {
            // running has already reaped the child, so it is marked -1 to keep stop from
            // signalling a reused pid.
            windowManager_ = -1;
            throw std::runtime_error("openbox did not start (is the openbox package installed?)");
        }
        // The deadline is the scaled 20 seconds; the ready file is polled every 10 ms.
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("openbox did not come up on " + name_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace hestova::testing
