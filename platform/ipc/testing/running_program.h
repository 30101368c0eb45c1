// Tests: a program running under a chosen file name (a copy of /bin/sleep), stopped on destruction.
// It runs in the test's exchange namespace unless another one is given, as the test's user unless
// another user is given (which takes root).
#pragma once

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zv::testing {

struct ProgramOptions {
    std::optional<std::string> ipcNamespace; // ZV_IPC_NAMESPACE of the program ("" : none)
    std::optional<uid_t> user;
};

// Waits until exec of image has finished in the process (at most five seconds, or until ended()
// says it ended): /proc shows the new executable a moment before the new command line and
// environment, which the search for programs reads. The program needs some environment.
inline bool waitUntilExecuted(pid_t pid, const std::filesystem::path& image,
                              const std::function<bool()>& ended = {}) {
    namespace fs = std::filesystem;
    const fs::path process = "/proc/" + std::to_string(pid);
    const fs::path wanted = fs::weakly_canonical(image);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && !(ended && ended())) {
        std::error_code error;
        // The executable first: the environment read before may still be the forking program's.
        if (fs::read_symlink(process / "exe", error) == wanted) {
            std::ifstream environment(process / "environ", std::ios::binary);
            if (environment.get() != std::ifstream::traits_type::eof())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

class RunningProgram {
public:
    explicit RunningProgram(const std::string& fileName, const ProgramOptions& options = {}) {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() /
               ("proc_test_" + std::to_string(getpid()) + "_" + std::to_string(++count_));
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        path_ = dir_ / fileName;
        fs::copy_file("/bin/sleep", path_, fs::copy_options::overwrite_existing);
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            if (!options.ipcNamespace || std::strncmp(*variable, "ZV_IPC_NAMESPACE=", 17) != 0)
                variables.emplace_back(*variable);
        if (options.ipcNamespace && !options.ipcNamespace->empty())
            variables.push_back("ZV_IPC_NAMESPACE=" + *options.ipcNamespace);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        char seconds[] = "30";
        char* argv[] = {path_.data(), seconds, nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            if (options.user && setuid(*options.user) != 0)
                _exit(126);
            execve(path_.c_str(), argv, envp.data());
            _exit(127);
        }
        // A program that never ran fails the test at once.
        int status = 0;
        bool ended = false;
        if (!waitUntilExecuted(pid_, path_,
                               [&] { return ended = waitpid(pid_, &status, WNOHANG) == pid_; })) {
            if (!ended) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
            fs::remove_all(dir_);
            throw std::runtime_error("program " + fileName + " did not start (status " +
                                     std::to_string(status) + ")");
        }
    }
    ~RunningProgram() {
        if (pid_ < 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(dir_);
    }
    pid_t pid() const { return pid_; }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    static inline int count_ = 0;
    std::filesystem::path dir_;
    std::string path_;
    pid_t pid_ = -1;
};

} // namespace zv::testing
